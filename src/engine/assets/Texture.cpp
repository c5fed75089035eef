#include "engine/assets/Texture.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/assets/PictureDecoder.hpp"
#include "engine/assets/PictureResidency.hpp"
#include "engine/base/Log.hpp"
#include "engine/base/ThreadClock.hpp"

#include <SDL.h>

#include <algorithm>
#include <atomic>

namespace engine {

Texture::Texture() {
    static std::atomic<unsigned long long> made{0};
    serial_ = ++made;
}

Texture* Texture::createFromFile(const std::string& fullPath, const std::string& name) {
    return createFromPicture(PictureFile::read(fullPath), name);
}

Texture* Texture::createFromData(const void* data, std::size_t size, const std::string& name) {
    if (!data || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) {
        log("Texture: no picture data for %s", name.c_str());
        return nullptr;
    }
    const char* bytes = static_cast<const char*>(data);
    return createFromPicture(PictureFile::of(std::vector<char>(bytes, bytes + size)), name);
}

Texture* Texture::createFromPicture(PictureFile picture, const std::string& name) {
    if (!picture.bytes || picture.bytes->empty()) {
        log("Texture: cannot read %s", name.c_str());
        return nullptr;
    }
    if (picture.bytes->size() > static_cast<std::size_t>(INT32_MAX)) {
        log("Texture: no picture data for %s", name.c_str());
        return nullptr;
    }
    // Every decode passes the guard first: what it refuses is never decoded and is treated as unreadable.
    const PictureCheck& check = picture.check;
    if (!check.accepted) {
        log("Texture: %s %s: %s", check.verdict == PictureVerdict::Refused ? "refused" : "cannot decode",
            name.c_str(), check.refusal.c_str());
        return nullptr;
    }
    return makeAutoreleased(new Texture(), [&](Texture& texture) {
        texture.encoded_ = std::move(picture.bytes);
        texture.header_ = check.header;
        texture.width_ = check.header.width;
        texture.height_ = check.header.height;
        PictureDecoder::keptSize(texture.width_, texture.height_, texture.keptWidth_, texture.keptHeight_);
        texture.name_ = name;
        PictureResidency::shared().added(&texture);
    });
}

Texture* Texture::createFromSurface(SDL_Surface* surface, const std::string& name) {
    if (!surface)
        return nullptr;
    if (surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
        // One pixel layout for everything keeps uploads and screenshots simple.
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(surface);
        if (!converted) {
            log("Texture: cannot convert %s: %s", name.c_str(), SDL_GetError());
            return nullptr;
        }
        surface = converted;
    }
    // Made in memory, it has no bytes to decode again from: the surface is all there is.
    return makeAutoreleased(new Texture(), [&](Texture& texture) {
        texture.surface_ = surface;
        texture.width_ = texture.keptWidth_ = surface->w;
        texture.height_ = texture.keptHeight_ = surface->h;
        texture.name_ = name;
        texture.opaque_ = PictureDecoder::allPixelsOpaque(surface);
        texture.opacityKnown_ = true;
        PictureResidency::shared().added(&texture);
    });
}

void Texture::forgetJob() const {
    if (!job_)
        return;
    job_.reset();
    PictureResidency::shared().decodingEnded(this);
}

bool Texture::decode(bool wait) const {
    if (surface_)
        return true;
    if (failed_ || !encoded_)
        return false;
    if (!wait && job_ && !PictureDecoder::shared().isDone(*job_))
        return false;
    DecodedPicture picture =
        job_ ? PictureDecoder::shared().take(*job_) : PictureDecoder::decode(*encoded_, header_);
    forgetJob();
    if (!picture.surface) {
        // Logged here, when the pixels are first needed, wherever they were decoded: the log does not
        // depend on when a worker got to them.
        log("Texture: %s %s: %s", picture.failure.c_str(), name_.c_str(), picture.reason.c_str());
        // Damaged bytes may be fetched again whole; a decode abandoned for time would be abandoned again.
        if (picture.verdict == PictureVerdict::Unreadable)
            reportUndecodableFile(name_);
        failed_ = true;
        verdict_ = picture.verdict;
        opaque_ = false;
        opacityKnown_ = true;
        encoded_.reset();
        PictureResidency::shared().failed(*this);
        return false;
    }
    opaque_ = picture.opaque;
    opacityKnown_ = true;
    surface_ = picture.release();
    return true;
}

SDL_Surface* Texture::getSurface() const {
    markInUse();
    decode();
    return surface_;
}

bool Texture::isOpaque() const {
    if (!opacityKnown_)
        decode();
    return opaque_;
}

void Texture::markInUse() const {
    lastUse_ = PictureResidency::shared().now();
}

Texture::~Texture() {
    PictureResidency::shared().removed(this);
    forgetJob();
    dropPixels();
    if (surface_)
        SDL_FreeSurface(surface_);
}

void Texture::dropPixels() {
    const unsigned long long bytes = 4ULL * static_cast<unsigned long long>(keptWidth_) * keptHeight_;
    PictureResidency::shared().uploadEnded(this);
    if (texture_) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
        textureRenderer_ = nullptr;
        rowsUploaded_ = 0;
        PictureResidency::shared().dropped(bytes);
    }
    if (surface_ && encoded_) {
        SDL_FreeSurface(surface_);
        surface_ = nullptr;
        PictureResidency::shared().dropped(bytes);
    }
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

SDL_Texture* Texture::textureFor(SDL_Renderer* renderer) {
    if (!renderer)
        return nullptr;
    markInUse();
    if (uploadedWhole(renderer))
        return texture_;
    PictureResidency& residency = PictureResidency::shared();
    const bool wait = residency.drawWaitsForDecodes();
    // Not waiting, a picture nobody started decoding yet (a node made in this very frame) goes to the
    // workers rather than being decoded here; without workers there is no one else to decode it.
    if (!wait && !surface_ && !job_ && PictureDecoder::shared().decodesAhead())
        prefetch();
    if (!decode(wait))
        return nullptr;
    // Not waiting, a large picture whose upload does not fit in what is left of the frame goes up in bands
    // in the next frames' spare time, and is drawn once it is whole.
    if (!wait && !residency.uploadsAtDraw(*this, renderer))
        return nullptr;
    return upload(renderer);
}

SDL_Texture* Texture::upload(SDL_Renderer* renderer) {
    return uploadRows(renderer, keptHeight_) ? texture_ : nullptr;
}

bool Texture::uploadRows(SDL_Renderer* renderer, int rows) {
    if (uploadedWhole(renderer))
        return true;
    if (!surface_ || !renderer || rows <= 0)
        return false;
    PictureResidency& residency = PictureResidency::shared();
    const double start = threadCpuSeconds();
    if (texture_ && textureRenderer_ != renderer) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
    const bool making = !texture_;
    if (making) {
        rowsUploaded_ = 0;
        // An opaque picture goes up without an alpha channel: the software renderer then blends it at a
        // given opacity (fades) with its fast constant-alpha path instead of the per-pixel one, about ten
        // times faster. Its ARGB8888 bytes are already XRGB8888 (with an alpha byte of 255), so they go up
        // unconverted.
        if (opaque_)
            texture_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC,
                                         surface_->w, surface_->h);
        if (!texture_)
            texture_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                         surface_->w, surface_->h);
    }
    const double made = threadCpuSeconds();
    const int first = rowsUploaded_;
    const int count = std::min(rows, surface_->h - first);
    const SDL_Rect band{0, first, surface_->w, count};
    const char* pixels =
        static_cast<const char*>(surface_->pixels) + static_cast<std::ptrdiff_t>(first) * surface_->pitch;
    if (!texture_ || SDL_UpdateTexture(texture_, &band, pixels, surface_->pitch) != 0) {
        log("Texture: cannot upload %s: %s", name_.c_str(), SDL_GetError());
        if (texture_)
            SDL_DestroyTexture(texture_);
        texture_ = nullptr;
        textureRenderer_ = nullptr;
        rowsUploaded_ = 0;
        residency.uploadEnded(this);
        return false;
    }
    const double copied = threadCpuSeconds();
    UploadCost& cost = residency.uploadCost_;
    if (making)
        cost.noteMade(renderer, static_cast<long long>(keptWidth_) * keptHeight_, made - start);
    cost.noteCopied(renderer, static_cast<long long>(keptWidth_) * count, copied - made);
    textureRenderer_ = renderer;
    rowsUploaded_ += count;
    const bool whole = rowsUploaded_ >= surface_->h;
    if (whole) {
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
        residency.uploadEnded(this);
        if (encoded_) {
            // Uploaded, the pixels live in the renderer; the bytes give them again should it go away.
            SDL_FreeSurface(surface_);
            surface_ = nullptr;
        }
    }
    residency.drawUploadSeconds_ -= threadCpuSeconds() - start;
    return whole;
}

void Texture::prefetch() {
    if (texture_ || surface_ || job_ || failed_ || !encoded_)
        return;
    job_ = PictureDecoder::shared().start(encoded_, header_);
    PictureResidency::shared().decodingStarted(this);
}

double Texture::estimatedUploadSeconds(const SDL_Renderer* renderer) const {
    const bool made = texture_ && textureRenderer_ == renderer;
    return PictureResidency::shared().uploadCost().seconds(
        renderer, made ? 0 : static_cast<long long>(keptWidth_) * keptHeight_,
        static_cast<long long>(keptWidth_) * rowsLeftFor(renderer));
}

void Texture::releasePixels() {
    forgetJob();
    dropPixels();
}

bool Texture::holdsPixels() const {
    return texture_ || job_ || (surface_ && encoded_);
}

} // namespace engine
