#pragma once

#include "engine/render/Font.hpp"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class FontFace;

// Open TrueType fonts shared by every label: one face per (resolved file, outline), which serves every
// point size, so FreeType sets each face up once rather than once per size. SDL_ttf is started on first
// use; it needs no window, so labels measure the same headless as on screen.
class FontCache {
public:
    static FontCache& shared();
    ~FontCache();

    // The font of `file` (as the caller names it, found through the file utilities) at `pointSize`;
    // `outline` > 0 gives the font that draws the glyphs' outline of that many pixels. Valid until clear().
    // No font (and a log line) when the file cannot be read or is not a font; once per file when missing,
    // once in all without SDL_ttf.
    Font font(const std::string& file, int pointSize, int outline = 0);
    // Opens the face of `file` ahead of its first label (reading the file and setting FreeType's face up
    // take milliseconds, tens of them in a browser), so a scene about to come builds faster. Silent, and
    // nothing to retry later, when the file is not there (yet).
    void prepare(const std::string& file);
    // Whether glyphs are fitted to the pixel grid (hinted, the default) in the faces opened from now on.
    // Unhinted glyphs load several times faster (no auto-hinting) and draw a little softer, as a phone's
    // browser draws its own text; the browser build chooses them, so no frame waits on a label's glyphs.
    void setHinted(bool hinted) { hinted_ = hinted; }
    // Closes every face (labels open them again on their next use).
    void clear();
    // The faces open: one per file and outline, whatever sizes were asked for.
    std::size_t size() const { return faces_.size(); }

private:
    using Key = std::pair<std::string, int>;
    std::map<std::string, std::shared_ptr<const std::vector<char>>> files_;
    std::map<Key, std::unique_ptr<FontFace>> faces_;
    std::map<std::string, bool> reportedMissing_;
    bool reportedNoLibrary_ = false; // SDL_ttf could not be opened: said once
    bool hinted_ = true;
};

} // namespace engine
