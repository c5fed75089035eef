#include "engine/assets/PictureResidency.hpp"

#include "engine/assets/PictureDecoder.hpp"
#include "engine/assets/Texture.hpp"
#include "engine/assets/TextureCache.hpp"

#include <SDL.h>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace engine {

namespace {
// Decoding one picture on the main thread (no workers), per pixel: 5 to 6 ms for 1024 x 614.
constexpr double kDecodeSecondsPerPixel = 10e-9;
} // namespace

PictureResidency& PictureResidency::shared() {
    // Never destroyed: textures held by caches die during the program's exit, after anything made later
    // than those caches would be gone.
    static auto* residency = new PictureResidency();
    return *residency;
}

void PictureResidency::removed(Texture* texture) {
    live_.erase(texture);
    uploadEnded(texture);
}

void PictureResidency::uploadEnded(const Texture* texture) {
    uploading_.erase(std::remove(uploading_.begin(), uploading_.end(), texture), uploading_.end());
}

int PictureResidency::rowsFitting(const Texture& texture, const SDL_Renderer* renderer,
                                  double secondsLeft) const {
    const int left = texture.rowsLeftFor(renderer);
    const bool made = texture.texture_ && texture.textureRenderer_ == renderer;
    const long long width = texture.keptWidth_;
    const double perRow = uploadCost_.seconds(renderer, 0, width);
    const double forRows =
        secondsLeft - (made ? 0 : uploadCost_.seconds(renderer, width * texture.keptHeight_, 0));
    const double fit = perRow > 0 ? forRows / perRow : left;
    const int rows = fit >= left ? left : static_cast<int>(std::max(fit, 0.0));
    return rows >= std::min(left, kMinBandRows) ? rows : 0;
}

bool PictureResidency::uploadWithin(Texture& texture, SDL_Renderer* renderer, double secondsLeft) {
    const int rows = rowsFitting(texture, renderer, secondsLeft);
    if (rows <= 0)
        return false;
    if (rows < texture.rowsLeftFor(renderer) &&
        std::find(uploading_.begin(), uploading_.end(), &texture) == uploading_.end())
        uploading_.push_back(&texture);
    texture.uploadRows(renderer, rows);
    return true;
}

bool PictureResidency::uploadsAtDraw(Texture& texture, const SDL_Renderer* renderer) {
    if (!texture.encoded_ ||
        static_cast<long long>(texture.keptWidth_) * texture.keptHeight_ <= kWholeAtDrawPixels ||
        texture.estimatedUploadSeconds(renderer) <= drawUploadSeconds_)
        return true;
    if (std::find(uploading_.begin(), uploading_.end(), &texture) == uploading_.end())
        uploading_.push_back(&texture);
    return false;
}

void PictureResidency::decodingEnded(const Texture* texture) {
    decoding_.erase(std::remove(decoding_.begin(), decoding_.end(), texture), decoding_.end());
}

void PictureResidency::failed(const Texture& texture) {
    if (failureListener_)
        failureListener_(texture.getName(), texture.verdict());
}

void PictureResidency::holdFrame(const std::vector<Texture*>& held) {
    for (Texture* texture : held) {
        texture->markInUse();
        texture->prefetch();
    }
    // A part of a scene that went away (a stage's layer, a closed popup) lets go of its pictures a little
    // later, so that one shown again soon after is still there.
    releasePixelsUnusedFor(kKeepUnusedFrames);
}

bool PictureResidency::uploadAhead(std::vector<Texture*>& pending, SDL_Renderer* renderer,
                                   double secondsLeft) {
    for (std::size_t i = pending.size(); i-- > 0;) {
        Texture* texture = pending[i];
        if (!texture->needsUpload(renderer)) {
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (rowsFitting(*texture, renderer, secondsLeft) > 0) {
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
            texture->markInUse();
            // Not waiting, a picture still decoding goes up once it is decoded (uploadOneDecoded).
            if (!drawWaits_ && !texture->surface_ && !texture->job_ &&
                PictureDecoder::shared().decodesAhead())
                texture->prefetch();
            if (texture->decode(drawWaits_))
                uploadWithin(*texture, renderer, secondsLeft);
            return true;
        }
    }
    return false;
}

bool PictureResidency::uploadOneDecoded(SDL_Renderer* renderer, double secondsLeft) {
    if (!renderer)
        return false;
    // A picture going up in bands is finished before the next is started, so that one is drawn soon rather
    // than several late.
    for (Texture* texture : uploading_)
        if (texture->surface_)
            return uploadWithin(*texture, renderer, secondsLeft);
    PictureDecoder& decoder = PictureDecoder::shared();
    for (Texture* texture : decoding_) {
        // Only what decoded: a failure is reported when the pixels are first needed, as without decoding
        // ahead.
        if (texture->job_ && rowsFitting(*texture, renderer, secondsLeft) > 0 &&
            decoder.isDecoded(*texture->job_)) {
            // Taking the pixels takes the texture off the list.
            if (texture->decode())
                uploadWithin(*texture, renderer, secondsLeft);
            return true;
        }
    }
    // Without worker threads the pictures waiting to be decoded ahead are decoded here, one at a time in
    // the frames that have time for it, instead of all in the first frame that shows them.
    if (decoder.decodesAhead())
        return false;
    for (Texture* texture : decoding_) {
        const double decodeSeconds = kDecodeSecondsPerPixel * texture->width_ * texture->height_;
        if (!texture->job_ || rowsFitting(*texture, renderer, secondsLeft - decodeSeconds) == 0 ||
            !decoder.decodesWell(*texture->job_))
            continue;
        if (texture->decode())
            uploadWithin(*texture, renderer, secondsLeft - decodeSeconds);
        return true;
    }
    return false;
}

void PictureResidency::sceneLeft(const std::unordered_set<const Texture*>& kept) {
    // First what only the cache still holds (the scene that left was its last user): those go entirely.
    TextureCache::shared().removeUnusedTextures();
    releasePixelsExcept(kept);
}

void PictureResidency::rendererGone(SDL_Renderer* renderer) {
    if (!renderer)
        return;
    for (Texture* texture : live_) {
        if (texture->texture_ && texture->textureRenderer_ == renderer) {
            SDL_DestroyTexture(texture->texture_);
            texture->texture_ = nullptr;
            texture->textureRenderer_ = nullptr;
            texture->rowsUploaded_ = 0;
        }
    }
    uploadCost_.forget(renderer);
}

void PictureResidency::returnFreedMemory() {
    // Not for every small picture: pages handed back are faulted in again by the next upload.
    constexpr unsigned long long kTrimAfterBytes = 4ULL << 20;
    if (droppedPixelBytes_ - droppedPixelBytesTrimmed_ < kTrimAfterBytes)
        return;
    droppedPixelBytesTrimmed_ = droppedPixelBytes_;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

std::size_t PictureResidency::releasePixelsExcept(const std::unordered_set<const Texture*>& kept) {
    std::size_t released = 0;
    for (Texture* texture : live_) {
        if (texture->holdsPixels() && !kept.count(texture)) {
            texture->releasePixels();
            ++released;
        }
    }
    return released;
}

std::size_t PictureResidency::releasePixelsUnusedFor(unsigned long frames) {
    std::size_t released = 0;
    for (Texture* texture : live_) {
        if (texture->holdsPixels() && clock_ - texture->lastUse() > frames) {
            texture->releasePixels();
            ++released;
        }
    }
    return released;
}

std::size_t PictureResidency::decodedCopies() const {
    std::size_t copies = 0;
    for (const Texture* texture : live_)
        if (texture->surface_ && texture->encoded_)
            ++copies;
    return copies;
}

} // namespace engine
