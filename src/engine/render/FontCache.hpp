#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace engine {

// Open TrueType fonts shared by every label, keyed by (resolved file, point size, outline). SDL_ttf is
// started on first use; it needs no window, so labels measure the same headless as on screen.
class FontCache {
public:
    static FontCache& shared();
    ~FontCache();

    // The font of `file` (as the caller names it, found through the file utilities) at `pointSize`;
    // `outline` > 0 gives a second font object that draws the glyphs' outline of that many pixels.
    // Null (and a log line, once per file) when the file cannot be read or is not a font.
    TTF_Font* font(const std::string& file, int pointSize, int outline = 0);
    // Closes every font (labels open them again on their next use).
    void clear();
    std::size_t size() const { return fonts_.size(); }

private:
    using Key = std::tuple<std::string, int, int>;
    std::map<std::string, std::shared_ptr<std::vector<char>>> files_;
    std::map<Key, TTF_Font*> fonts_;
    std::map<std::string, bool> reportedMissing_;
};

} // namespace engine
