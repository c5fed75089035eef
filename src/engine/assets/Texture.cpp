#include "engine/assets/Texture.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/assets/PictureDecoder.hpp"
#include "engine/assets/PictureGuard.hpp"
#include "engine/base/Log.hpp"

#include <SDL.h>

#include <algorithm>

namespace engine {

namespace {

// Every live texture, so a renderer that goes away can take its uploads back. Only looked up and
// erased by pointer; its order is never observed. Never destroyed: textures held by caches die during
// the program's exit, after any registry made later than those caches would be gone.
std::unordered_set<Texture*>& liveTextures() {
    static auto* textures = new std::unordered_set<Texture*>();
    return *textures;
}

// The textures with a decode started ahead of use, in the order they were started, for the upload step.
std::vector<Texture*>& decodingTextures() {
    static auto* textures = new std::vector<Texture*>();
    return *textures;
}

void forgetDecoding(const Texture* texture) {
    auto& decoding = decodingTextures();
    decoding.erase(std::remove(decoding.begin(), decoding.end(), texture), decoding.end());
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
    bytes.shrink_to_fit();
    return makeAutoreleased(new Texture(), [&](Texture& texture) {
        texture.encoded_ = std::make_shared<const std::vector<char>>(std::move(bytes));
        texture.header_ = check.header;
        texture.width_ = check.header.width;
        texture.height_ = check.header.height;
        texture.name_ = name;
        liveTextures().insert(&texture);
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
        texture.width_ = surface->w;
        texture.height_ = surface->h;
        texture.name_ = name;
        texture.opaque_ = PictureDecoder::allPixelsOpaque(surface);
        texture.opacityKnown_ = true;
        liveTextures().insert(&texture);
    });
}

void Texture::forgetJob() const {
    if (!job_)
        return;
    job_.reset();
    forgetDecoding(this);
}

bool Texture::decode() const {
    if (surface_)
        return true;
    if (failed_ || !encoded_)
        return false;
    DecodedPicture picture =
        job_ ? PictureDecoder::shared().take(*job_) : PictureDecoder::decode(*encoded_, header_);
    forgetJob();
    if (!picture.surface) {
        // Logged here, when the pixels are first needed, wherever they were decoded: the log does not
        // depend on when a worker got to them.
        log("Texture: %s %s: %s", picture.failure.c_str(), name_.c_str(), picture.reason.c_str());
        reportUndecodableFile(name_);
        failed_ = true;
        opaque_ = false;
        opacityKnown_ = true;
        encoded_.reset();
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

Texture::~Texture() {
    liveTextures().erase(this);
    forgetJob();
    dropPixels();
    if (surface_)
        SDL_FreeSurface(surface_);
}

namespace {
unsigned long long g_droppedPixelBytes = 0;
} // namespace

void Texture::dropPixels() {
    const unsigned long long bytes = 4ULL * static_cast<unsigned long long>(width_) * height_;
    if (texture_) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
        textureRenderer_ = nullptr;
        g_droppedPixelBytes += bytes;
    }
    if (surface_ && encoded_) {
        SDL_FreeSurface(surface_);
        surface_ = nullptr;
        g_droppedPixelBytes += bytes;
    }
}

unsigned long long Texture::droppedPixelBytes() {
    return g_droppedPixelBytes;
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
    if (!renderer)
        return nullptr;
    markInUse();
    if (texture_ && textureRenderer_ == renderer)
        return texture_;
    if (!decode())
        return nullptr;
    return upload(renderer);
}

SDL_Texture* Texture::upload(void* renderer) {
    if (texture_)
        SDL_DestroyTexture(texture_);
    auto* sdlRenderer = static_cast<SDL_Renderer*>(renderer);
    texture_ = nullptr;
    // An opaque picture goes up without an alpha channel: the software renderer then blends it at a given
    // opacity (fades) with its fast constant-alpha path instead of the per-pixel one, about ten times faster.
    // Its ARGB8888 bytes are already XRGB8888 (with an alpha byte of 255), so they go up unconverted.
    if (opaque_) {
        texture_ = SDL_CreateTexture(sdlRenderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC,
                                     surface_->w, surface_->h);
        if (texture_ && SDL_UpdateTexture(texture_, nullptr, surface_->pixels, surface_->pitch) != 0) {
            SDL_DestroyTexture(texture_);
            texture_ = nullptr;
        }
    }
    if (!texture_)
        texture_ = SDL_CreateTextureFromSurface(sdlRenderer, surface_);
    textureRenderer_ = texture_ ? renderer : nullptr;
    if (!texture_) {
        log("Texture: cannot upload %s: %s", name_.c_str(), SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    if (encoded_) {
        // Uploaded, the pixels live in the renderer; the bytes give them again should it go away.
        SDL_FreeSurface(surface_);
        surface_ = nullptr;
    }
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

void Texture::prefetch() {
    if (texture_ || surface_ || job_ || failed_ || !encoded_)
        return;
    job_ = PictureDecoder::shared().start(encoded_, header_);
    decodingTextures().push_back(this);
}

namespace {
// Measured here: 1.9 ms for a 1024 x 614 picture in new memory; decoding one on the main thread, 5 to 6 ms.
constexpr double kUploadSecondsPerPixel = 3e-9;
constexpr double kDecodeSecondsPerPixel = 10e-9;
} // namespace

double Texture::estimatedUploadSeconds() const {
    return kUploadSecondsPerPixel * width_ * height_;
}

bool Texture::uploadOneDecoded(void* renderer, double secondsLeft) {
    if (!renderer)
        return false;
    auto& decoding = decodingTextures();
    for (Texture* texture : decoding) {
        // Only what decoded: a failure is reported when the pixels are first needed, as without decoding
        // ahead.
        if (texture->job_ && texture->estimatedUploadSeconds() <= secondsLeft &&
            PictureDecoder::shared().isDecoded(*texture->job_)) {
            // Taking the pixels takes the texture off the list.
            if (texture->decode())
                texture->upload(renderer);
            return true;
        }
    }
    // Without worker threads the pictures waiting to be decoded ahead are decoded here, one at a time in
    // the frames that have time for it, instead of all in the first frame that shows them.
    if (PictureDecoder::shared().workerCount() > 0)
        return false;
    for (Texture* texture : decoding) {
        const double seconds =
            texture->estimatedUploadSeconds() + kDecodeSecondsPerPixel * texture->width_ * texture->height_;
        if (!texture->job_ || seconds > secondsLeft || !PictureDecoder::shared().decodesWell(*texture->job_))
            continue;
        if (texture->decode())
            texture->upload(renderer);
        return true;
    }
    return false;
}

void Texture::releasePixels() {
    forgetJob();
    dropPixels();
}

bool Texture::holdsPixels() const {
    return texture_ || job_ || (surface_ && encoded_);
}

std::size_t Texture::releasePixelsExcept(const std::unordered_set<const Texture*>& kept) {
    std::size_t released = 0;
    for (Texture* texture : liveTextures()) {
        if (texture->holdsPixels() && !kept.count(texture)) {
            texture->releasePixels();
            ++released;
        }
    }
    return released;
}

unsigned long& Texture::useClock() {
    static unsigned long clock = 0;
    return clock;
}

void Texture::advanceUseClock() {
    ++useClock();
}

std::size_t Texture::releasePixelsUnusedFor(unsigned long frames) {
    const unsigned long now = useClock();
    std::size_t released = 0;
    for (Texture* texture : liveTextures()) {
        if (texture->holdsPixels() && now - texture->lastUse_ > frames) {
            texture->releasePixels();
            ++released;
        }
    }
    return released;
}

std::size_t Texture::decodedCopies() {
    std::size_t copies = 0;
    for (const Texture* texture : liveTextures())
        if (texture->surface_ && texture->encoded_)
            ++copies;
    return copies;
}

} // namespace engine
