#include "engine/assets/Texture.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/assets/PictureGuard.hpp"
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
    return createFromBytes(std::move(bytes), name);
}

Texture* Texture::createFromData(const void* data, std::size_t size, const std::string& name) {
    if (!data || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) {
        log("Texture: no picture data for %s", name.c_str());
        return nullptr;
    }
    const char* bytes = static_cast<const char*>(data);
    return createFromBytes(std::vector<char>(bytes, bytes + size), name);
}

namespace {

// Decodes with the decoder of the format the guard read the size from, so no other decoder gets to read the
// bytes its own way.
SDL_Surface* decodePicture(const std::vector<char>& bytes, PictureHeader::Format format,
                           const std::string& name) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* decoded = nullptr;
    if (rw) {
        decoded = format == PictureHeader::Format::Png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw);
        SDL_RWclose(rw);
    }
    if (!decoded)
        log("Texture: cannot decode %s: %s", name.c_str(), IMG_GetError());
    return decoded;
}

} // namespace

Texture* Texture::createFromBytes(std::vector<char> bytes, const std::string& name) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        log("Texture: no picture data for %s", name.c_str());
        return nullptr;
    }
    // Every decode passes the guard first: what it refuses is never decoded and is treated as unreadable.
    const PictureCheck check = checkPicture(bytes.data(), bytes.size());
    if (!check.accepted) {
        // Bytes of no known size are logged as undecodable, a size beyond the budget as a refusal.
        const bool sized = check.header.format != PictureHeader::Format::Unknown;
        log("Texture: %s %s: %s", sized ? "refused" : "cannot decode", name.c_str(), check.refusal.c_str());
        return nullptr;
    }
    return makeAutoreleased(new Texture(), [&](Texture& texture) {
        texture.encoded_ = std::move(bytes);
        texture.format_ = check.header.format;
        texture.width_ = check.header.width;
        texture.height_ = check.header.height;
        texture.name_ = name;
        liveTextures().insert(&texture);
    });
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

// One pixel layout for everything keeps uploads and screenshots simple. Takes the surface; null when it
// cannot be converted (logged).
SDL_Surface* toArgb8888(SDL_Surface* surface, const std::string& name) {
    if (surface->format->format == SDL_PIXELFORMAT_ARGB8888)
        return surface;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surface);
    if (!converted)
        log("Texture: cannot convert %s: %s", name.c_str(), SDL_GetError());
    return converted;
}

} // namespace

Texture* Texture::createFromSurface(SDL_Surface* surface, const std::string& name) {
    if (!surface)
        return nullptr;
    surface = toArgb8888(surface, name);
    if (!surface)
        return nullptr;
    return makeAutoreleased(new Texture(), [&](Texture& texture) {
        texture.surface_ = surface;
        texture.width_ = surface->w;
        texture.height_ = surface->h;
        texture.name_ = name;
        texture.opaque_ = allPixelsOpaque(surface);
        liveTextures().insert(&texture);
    });
}

void Texture::decode() const {
    if (surface_ || encoded_.empty())
        return;
    std::vector<char> bytes = std::move(encoded_);
    encoded_.clear();
    SDL_Surface* decoded = decodePicture(bytes, format_, name_);
    if (!decoded)
        return;
    decoded = toArgb8888(decoded, name_);
    if (!decoded)
        return;
    if (decoded->w != width_ || decoded->h != height_) {
        // The size was promised at creation; pixels of another size would be drawn misplaced.
        log("Texture: cannot decode %s: its header says %dx%d, its pixels are %dx%d", name_.c_str(), width_,
            height_, decoded->w, decoded->h);
        SDL_FreeSurface(decoded);
        return;
    }
    surface_ = decoded;
    opaque_ = allPixelsOpaque(decoded);
}

SDL_Surface* Texture::getSurface() const {
    decode();
    return surface_;
}

bool Texture::isOpaque() const {
    decode();
    return opaque_;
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
    return width_;
}

int Texture::getPixelsHigh() const {
    return height_;
}

SDL_Texture* Texture::textureFor(void* renderer) {
    if (!renderer || !getSurface())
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
