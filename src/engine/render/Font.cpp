/*
 * Sets the shared face to this font's own size before each measurement or drawing, then lets
 * SDL_ttf do the work. Another Font may resize the same face in between, so the TTF_Font pointer
 * is fetched anew in each method and not kept.
 */
#include "engine/render/Font.hpp"

#include "engine/render/FontFace.hpp"
#include "engine/render/TtfLibrary.hpp"

namespace engine {

bool Font::measure(const std::string& text, int& width, int& height) const {
    width = height = 0;
    TTF_Font* font = face_ ? face_->at(pointSize_) : nullptr;
    if (font && ttfLibrary().TTF_SizeUTF8(font, text.c_str(), &width, &height) == 0)
        return true;
    // A failed call may have written one of the two already.
    width = height = 0;
    return false;
}

int Font::lineSkip() const {
    TTF_Font* font = face_ ? face_->at(pointSize_) : nullptr;
    return font ? ttfLibrary().TTF_FontLineSkip(font) : 0;
}

bool Font::hasGlyph(std::uint32_t codepoint) const {
    return face_ && ttfLibrary().TTF_GlyphIsProvided32(face_->anySize(), codepoint) != 0;
}

SDL_Surface* Font::render(const std::string& text, const SDL_Color& color) const {
    TTF_Font* font = face_ ? face_->at(pointSize_) : nullptr;
    return font ? ttfLibrary().TTF_RenderUTF8_Blended(font, text.c_str(), color) : nullptr;
}

} // namespace engine
