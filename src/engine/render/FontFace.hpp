#pragma once

#include <memory>
#include <string>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace engine {

// One open TrueType font (one FreeType face) that draws at any point size. FreeType sets a face up when it
// loads the face's first glyph (its auto-hinter walks the whole character map, about a millisecond for a
// font that covers Korean), so one face serves every size instead of one face per size.
class FontFace {
public:
    // The font in `bytes` at `pointSize`, drawing the glyphs' outline of `outline` pixels when > 0, its
    // glyphs fitted to the pixel grid when `hinted`. The face keeps the bytes alive: SDL_ttf reads glyphs
    // from them lazily. Null, with SDL_ttf's reason in `error`, when they are not a font.
    static std::unique_ptr<FontFace> open(std::shared_ptr<const std::vector<char>> bytes, int pointSize,
                                          int outline, bool hinted, std::string& error);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // The font set to `pointSize`; it keeps that size only until the next call with another one. A resize
    // empties SDL_ttf's glyph cache and harfbuzz's advances, so it happens only when the size differs.
    // Null when FreeType refuses the size.
    TTF_Font* at(int pointSize);
    // The font at whatever size it has, for what does not depend on the size (which glyphs it has).
    TTF_Font* anySize() const { return font_; }

private:
    FontFace(std::shared_ptr<const std::vector<char>> bytes, TTF_Font* font, int pointSize);

    std::shared_ptr<const std::vector<char>> bytes_;
    TTF_Font* font_;
    int pointSize_;
};

} // namespace engine
