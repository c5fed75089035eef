#include "engine/assets/Texture.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/base/Log.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <unordered_set>

namespace engine {

namespace {

// Every live texture, so a renderer that goes away can take its uploads back. Only looked up and
// erased by pointer; its order is never observed.
std::unordered_set<Texture*>& liveTextures() {
    static std::unordered_set<Texture*> textures;
    return textures;
}

} // namespace

Texture* Texture::createFromFile(const std::string& fullPath, const std::string& name) {
    std::vector<char> bytes = FileUtils::shared().getDataFromFile(fullPath);
    if (bytes.empty()) {
        log("Texture: cannot read %s", name.c_str());
        return nullptr;
    }
    return createFromData(bytes.data(), bytes.size(), name);
}

Texture* Texture::createFromData(const void* data, std::size_t size, const std::string& name) {
    if (!data || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) {
        log("Texture: no picture data for %s", name.c_str());
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    SDL_Surface* decoded = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!decoded) {
        log("Texture: cannot decode %s: %s", name.c_str(), IMG_GetError());
        return nullptr;
    }
    return createFromSurface(decoded, name);
}

namespace {

// Scans the alpha bytes of an ARGB8888 surface once, at creation.
bool allPixelsOpaque(SDL_Surface* surface) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return false;
    bool opaque = true;
    for (int y = 0; y < surface->h && opaque; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                                          static_cast<std::ptrdiff_t>(y) * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            if ((row[x] >> 24) != 0xFF) {
                opaque = false;
                break;
            }
        }
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    return opaque;
}

} // namespace

Texture* Texture::createFromSurface(SDL_Surface* surface, const std::string& name) {
    if (!surface)
        return nullptr;
    // One pixel layout for everything keeps uploads and screenshots simple.
    if (surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(surface);
        if (!converted) {
            log("Texture: cannot convert %s: %s", name.c_str(), SDL_GetError());
            return nullptr;
        }
        surface = converted;
    }
    auto* texture = new Texture();
    texture->surface_ = surface;
    texture->name_ = name;
    texture->opaque_ = allPixelsOpaque(surface);
    liveTextures().insert(texture);
    texture->autorelease();
    return texture;
}

Texture::~Texture() {
    liveTextures().erase(this);
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (surface_)
        SDL_FreeSurface(surface_);
}

Size Texture::getContentSize() const {
    return Size(static_cast<float>(getPixelsWide()), static_cast<float>(getPixelsHigh()));
}

int Texture::getPixelsWide() const {
    return surface_ ? surface_->w : 0;
}

int Texture::getPixelsHigh() const {
    return surface_ ? surface_->h : 0;
}

SDL_Texture* Texture::textureFor(void* renderer) {
    if (!renderer || !surface_)
        return nullptr;
    if (texture_ && textureRenderer_ == renderer)
        return texture_;
    if (texture_)
        SDL_DestroyTexture(texture_);
    // An opaque picture goes up without an alpha channel: the software renderer then blends it at a given
    // opacity (fades) with its fast constant-alpha path instead of the per-pixel one, about ten times faster.
    SDL_Surface* upload = opaque_ ? SDL_ConvertSurfaceFormat(surface_, SDL_PIXELFORMAT_RGB888, 0) : nullptr;
    texture_ = SDL_CreateTextureFromSurface(static_cast<SDL_Renderer*>(renderer), upload ? upload : surface_);
    if (upload)
        SDL_FreeSurface(upload);
    textureRenderer_ = texture_ ? renderer : nullptr;
    if (!texture_) {
        log("Texture: cannot upload %s: %s", name_.c_str(), SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    return texture_;
}

void Texture::releaseRendererTextures(void* renderer) {
    if (!renderer)
        return;
    for (Texture* texture : liveTextures()) {
        if (texture->texture_ && texture->textureRenderer_ == renderer) {
            SDL_DestroyTexture(texture->texture_);
            texture->texture_ = nullptr;
            texture->textureRenderer_ = nullptr;
        }
    }
}

} // namespace engine
