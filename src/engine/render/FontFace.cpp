/*
 * Opens one SDL_ttf font over bytes in memory and resizes it on request. The face shares ownership
 * of the bytes with the cache and remembers the last size set, so repeated requests for one size
 * cost only a comparison.
 */
#include "engine/render/FontFace.hpp"

#include "engine/render/TtfLibrary.hpp"

// TTF_SetFontSize came with SDL_ttf 2.0.18.
#if !SDL_TTF_VERSION_ATLEAST(2, 0, 18)
#error "SDL_ttf 2.0.18 or later is needed"
#endif

namespace engine {

std::unique_ptr<FontFace> FontFace::open(std::shared_ptr<const std::vector<char>> bytes, int pointSize,
                                         int outline, bool hinted, std::string& error) {
    const TtfLibrary& ttf = ttfLibrary();
    // This wraps the bytes without copying them, so they must outlive the font.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
    // The 1 hands `rw` to SDL_ttf, which closes it even when opening fails; it must not be closed
    // here as well.
    TTF_Font* font = rw ? ttf.TTF_OpenFontRW(rw, 1, pointSize) : nullptr;
    if (!font) {
        error = SDL_GetError();
        return nullptr;
    }
    if (outline > 0)
        ttf.TTF_SetFontOutline(font, outline);
    if (!hinted)
        ttf.TTF_SetFontHinting(font, TTF_HINTING_NONE);
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<FontFace>(new FontFace(std::move(bytes), font, pointSize));
}

FontFace::FontFace(std::shared_ptr<const std::vector<char>> bytes, TTF_Font* font, int pointSize)
    : bytes_(std::move(bytes)), font_(font), pointSize_(pointSize) {}

// The font is closed in the body, before the members go, so its bytes are still there while
// SDL_ttf closes it.
FontFace::~FontFace() {
    ttfLibrary().TTF_CloseFont(font_);
}

TTF_Font* FontFace::at(int pointSize) {
    if (pointSize != pointSize_) {
        if (ttfLibrary().TTF_SetFontSize(font_, pointSize) != 0) {
            pointSize_ = 0; // no size a caller asks for: the next call sets its size again
            return nullptr;
        }
        pointSize_ = pointSize;
    }
    return font_;
}

} // namespace engine
