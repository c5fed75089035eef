#pragma once

#include <cstdint>
#include <string>

struct SDL_Color;
struct SDL_Surface;

namespace engine {

class FontFace;

// A font file at one point size, as the font cache hands it out: a view of the file's face, shared by every
// size, that sets the face to its own size each time it measures or draws. So two fonts of one file at two
// sizes can be used in any order. Cheap to copy; valid until the font cache is cleared (keep the file name
// and size, not the font, across frames). A default one is no font (false).
class Font {
public:
    Font() = default;
    Font(FontFace* face, int pointSize) : face_(face), pointSize_(pointSize) {}

    explicit operator bool() const { return face_ != nullptr; }
    int pointSize() const { return pointSize_; }

    // Width and height in pixels of `text` (UTF-8) set on one line; false (and 0 x 0) on failure.
    bool measure(const std::string& text, int& width, int& height) const;
    // The distance from one line's top to the next line's in pixels (0 without a font).
    int lineSkip() const;
    // Whether the font has a glyph for `codepoint` (the same at every size).
    bool hasGlyph(std::uint32_t codepoint) const;
    // `text` (UTF-8) drawn antialiased in `color` on a new surface that the caller frees; null on failure.
    SDL_Surface* render(const std::string& text, const SDL_Color& color) const;

private:
    FontFace* face_ = nullptr;
    int pointSize_ = 0;
};

} // namespace engine
