#include "engine/render/FontCache.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/base/Log.hpp"

#include <SDL_ttf.h>

namespace engine {

FontCache& FontCache::shared() {
    static FontCache cache;
    return cache;
}

FontCache::~FontCache() {
    clear();
}

TTF_Font* FontCache::font(const std::string& file, int pointSize, int outline) {
    if (pointSize < 1)
        pointSize = 1;
    if (outline < 0)
        outline = 0;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        log("FontCache: cannot start SDL_ttf: %s", TTF_GetError());
        return nullptr;
    }
    std::string path = FileUtils::shared().fullPathForFilename(file);
    if (path.empty()) {
        if (!reportedMissing_[file])
            log("FontCache: cannot find font %s", file.c_str());
        reportedMissing_[file] = true;
        return nullptr;
    }
    Key key{path, pointSize, outline};
    if (auto it = fonts_.find(key); it != fonts_.end())
        return it->second;

    // The bytes stay alive for as long as any font made from them: SDL_ttf reads glyphs lazily.
    std::shared_ptr<std::vector<char>>& bytes = files_[path];
    if (!bytes) {
        auto data = std::make_shared<std::vector<char>>(FileUtils::shared().getDataFromFile(path));
        if (data->empty()) {
            files_.erase(path);
            log("FontCache: cannot read font %s", file.c_str());
            return nullptr;
        }
        bytes = std::move(data);
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
    TTF_Font* font = rw ? TTF_OpenFontRW(rw, 1, pointSize) : nullptr;
    if (!font) {
        log("FontCache: %s is not a font: %s", file.c_str(), TTF_GetError());
        return nullptr;
    }
    if (outline > 0)
        TTF_SetFontOutline(font, outline);
    fonts_[key] = font;
    return font;
}

void FontCache::clear() {
    for (auto& [key, font] : fonts_)
        TTF_CloseFont(font);
    fonts_.clear();
    files_.clear();
    reportedMissing_.clear();
}

} // namespace engine
