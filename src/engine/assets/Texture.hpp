#pragma once

#include "engine/assets/PictureHeader.hpp"
#include "engine/base/Geometry.hpp"
#include "engine/base/Ref.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

struct SDL_Surface;
struct SDL_Texture;

namespace engine {

class PictureDecodeJob;

// A picture. PNG and JPEG files pass the picture guard (PictureGuard.hpp) and are sized from their header at
// creation; their bytes are kept, and the pixels are decoded from them on first use (drawing, the surface,
// the opacity) or ahead of it (`prefetch`, on a worker thread), so runs that never draw never decode. Other
// formats, and pictures beyond the pixel budget, are refused unread.
//
// Its pixels live in one place at a time: decoded in memory until they are uploaded to the renderer, then
// only there. Whatever drops the upload (a renderer that goes away, `releasePixels`) has the picture decoded
// again from its bytes when it is next drawn. A texture made from a surface has no bytes: it keeps the
// surface.
class Texture : public Ref {
public:
    // PNG or JPEG bytes within the pixel budget; null (and a log line) otherwise.
    static Texture* createFromFile(const std::string& fullPath, const std::string& name);
    // Picture bytes already in memory (copied); null (and a log line) when the guard refuses them.
    static Texture* createFromData(const void* data, std::size_t size, const std::string& name);
    // Takes ownership of the surface, which it keeps as the source of its uploads.
    static Texture* createFromSurface(SDL_Surface* surface, const std::string& name);
    ~Texture() override;

    // Pixel size (1 pixel = 1 point).
    Size getContentSize() const;
    int getPixelsWide() const;
    int getPixelsHigh() const;
    // The name it was created under (the file name as the caller gave it).
    const std::string& getName() const { return name_; }
    // A number no other texture of the process has had: what tells two textures apart after one died and
    // another took its address (the renderer's frame record compares frames by it).
    unsigned long long serial() const { return serial_; }
    // The decoded pixels (ARGB8888); null when the bytes turn out not to decode (logged once). They stay
    // until the texture is next uploaded or its pixels are released; asked for again, they are decoded again.
    SDL_Surface* getSurface() const;
    // True when every pixel is fully opaque (a JPEG, a PNG without transparency): drawn untinted, such a
    // picture needs no blending, which the software renderer copies several times faster.
    bool isOpaque() const;
    // The renderer-side texture for `renderer`, uploaded on first use; the decoded copy is dropped then.
    SDL_Texture* textureFor(void* renderer);
    // True when drawing it on `renderer` would upload it first (and it can be uploaded).
    bool needsUpload(void* renderer) const {
        return !(texture_ && textureRenderer_ == renderer) && !failed_ && (surface_ || encoded_);
    }
    // Drops every renderer-side texture made for `renderer` (called before that renderer is destroyed).
    static void releaseRendererTextures(void* renderer);

    // Starts decoding the pixels ahead of their first draw (see PictureDecoder): nothing happens when they
    // are decoded, uploaded, already under way, or known not to decode.
    void prefetch();
    // Uploads to `renderer` the first picture whose decoding ahead has finished and whose upload fits in
    // `secondsLeft` (see estimatedUploadSeconds), without waiting for any; false when there was none.
    // Without decoding workers, one waiting to be decoded is decoded here when that fits too.
    static bool uploadOneDecoded(void* renderer, double secondsLeft = 1e9);
    // About how long uploading the picture takes on the main thread (its memory is new to the process:
    // most of the time goes to the system handing out its pages).
    double estimatedUploadSeconds() const;
    // Drops the decoded and uploaded pixels (and a decode under way). A picture read from bytes is decoded
    // again when next used; one made from a surface keeps that surface and is uploaded again.
    void releasePixels();
    // releasePixels for every texture not in `kept`; returns how many had pixels to drop.
    static std::size_t releasePixelsExcept(const std::unordered_set<const Texture*>& kept);

    // The clock of pixel use, in frames: the Director moves it on once a frame.
    static void advanceUseClock();
    // Notes that a live node holds the texture in this frame (drawing it notes the same).
    void markInUse() const { lastUse_ = useClock(); }
    // releasePixels for every texture that was neither held by a live node nor drawn in the last `frames`
    // frames; returns how many had pixels to drop.
    static std::size_t releasePixelsUnusedFor(unsigned long frames);
    // True while it holds pixels beyond its bytes: decoded, uploaded or being decoded.
    bool holdsPixels() const;
    // True once its bytes turned out not to decode (said once in the log).
    bool decodeFailed() const { return failed_; }
    // Decoded copies held in memory by pictures read from bytes (each one is dropped when it is uploaded).
    static std::size_t decodedCopies();
    // Bytes of pixels (decoded or uploaded) dropped so far, by releases and by textures that died.
    static unsigned long long droppedPixelBytes();

private:
    Texture();
    static Texture* createFromBytes(std::vector<char> bytes, const std::string& name);
    // Decodes the kept bytes (or takes what a worker decoded) unless the surface is there; false when
    // they do not decode.
    bool decode() const;
    // Uploads the surface to `renderer`, dropping the decoded copy when the bytes can give it again.
    SDL_Texture* upload(void* renderer);
    void forgetJob() const;
    // Frees the upload and, when the bytes can give it again, the decoded copy.
    void dropPixels();
    static unsigned long& useClock();

    // The encoded picture, kept for decoding again; null for a texture made from a surface, or once the
    // bytes turned out not to decode.
    mutable std::shared_ptr<const std::vector<char>> encoded_;
    PictureHeader header_;
    // A decode started ahead of use (PictureDecoder's job), until its pixels are taken.
    mutable std::shared_ptr<PictureDecodeJob> job_;
    mutable SDL_Surface* surface_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    void* textureRenderer_ = nullptr;
    mutable bool opaque_ = false;
    mutable bool opacityKnown_ = false;
    // The bytes did not decode (logged once); they are dropped and never tried again.
    mutable bool failed_ = false;
    mutable unsigned long lastUse_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::string name_;
    unsigned long long serial_;
};

} // namespace engine
