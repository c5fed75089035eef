#pragma once

#include "engine/assets/PictureFile.hpp"
#include "engine/assets/PictureGuard.hpp"
#include "engine/assets/PictureHeader.hpp"
#include "engine/base/Geometry.hpp"
#include "engine/base/Ref.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace engine {

class PictureDecodeJob;
class PictureResidency;

// A picture. PNG and JPEG files pass the picture guard (PictureGuard.hpp) and are sized from their header at
// creation; their bytes are kept, and the pixels are decoded from them on first use (drawing, the surface,
// the opacity) or ahead of it (`prefetch`, on a worker thread), so runs that never draw never decode. Other
// formats, and pictures beyond the picture budget, are refused unread.
//
// Its pixels live in one place at a time: decoded in memory until they are uploaded to the renderer, then
// only there. When they are decoded, uploaded and dropped is PictureResidency's call (the one place that
// decides it); a picture whose pixels were dropped is decoded again from its bytes when it is next drawn. A
// texture made from a surface has no bytes: it keeps the surface.
//
// Its size (getContentSize, getPixelsWide/High) is always the header's; the pixels it keeps may be fewer: a
// picture over PictureDecoder::kMaxKeptSide a side keeps a copy scaled down to that (getKeptPixelsWide/High).
class Texture : public Ref {
public:
    // A picture read and checked once (PictureFile): null (and a log line) when it is not accepted.
    static Texture* createFromPicture(PictureFile picture, const std::string& name);
    // PNG or JPEG bytes within the picture budget; null (and a log line) otherwise.
    static Texture* createFromFile(const std::string& fullPath, const std::string& name);
    // Picture bytes already in memory (copied); null (and a log line) when the guard refuses them.
    static Texture* createFromData(const void* data, std::size_t size, const std::string& name);
    // Takes ownership of the surface, which it keeps as the source of its uploads.
    static Texture* createFromSurface(SDL_Surface* surface, const std::string& name);
    ~Texture() override;

    // Pixel size (1 pixel = 1 point), as the header gives it.
    Size getContentSize() const;
    int getPixelsWide() const;
    int getPixelsHigh() const;
    // The size of the pixels kept and uploaded: the header's, or the scaled-down copy's.
    int getKeptPixelsWide() const { return keptWidth_; }
    int getKeptPixelsHigh() const { return keptHeight_; }
    // The name it was created under (the file name as the caller gave it).
    const std::string& getName() const { return name_; }
    // A number no other texture of the process has had: what tells two textures apart after one died and
    // another took its address (the renderer's frame record compares frames by it).
    unsigned long long serial() const { return serial_; }
    // The decoded pixels (ARGB8888, of the kept size); null when the bytes turn out not to decode (logged
    // once). Waits for a decode under way. They stay until the texture is next uploaded or its pixels are
    // released; asked for again, they are decoded again.
    SDL_Surface* getSurface() const;
    // True when every pixel is fully opaque (a JPEG, a PNG without transparency): drawn untinted, such a
    // picture needs no blending, which the software renderer copies several times faster.
    bool isOpaque() const;
    // The renderer-side texture for `renderer`, uploaded on first use; the decoded copy is dropped then.
    // Null when the pixels do not decode, and, where drawing does not wait for decodes
    // (PictureResidency::setDrawWaitsForDecodes), while they are still being decoded or while a large
    // picture is being uploaded in bands of rows over several frames (never drawn half uploaded).
    SDL_Texture* textureFor(SDL_Renderer* renderer);
    // True when drawing it on `renderer` would upload it (or the rest of it) first, and it can be uploaded.
    bool needsUpload(const SDL_Renderer* renderer) const {
        return !uploadedWhole(renderer) && !failed_ && (surface_ || encoded_);
    }
    // True when every row of its pixels is uploaded to `renderer`.
    bool uploadedWhole(const SDL_Renderer* renderer) const {
        return texture_ && textureRenderer_ == renderer && rowsUploaded_ >= keptHeight_;
    }

    // Starts decoding the pixels ahead of their first draw (see PictureDecoder): nothing happens when they
    // are decoded, uploaded, already under way, or known not to decode.
    void prefetch();
    // About how long uploading what is left of the picture to `renderer` takes on the main thread, from
    // that renderer's measured cost (UploadCost).
    double estimatedUploadSeconds(const SDL_Renderer* renderer) const;
    // The rows of its kept pixels not uploaded to `renderer` yet.
    int rowsLeftFor(const SDL_Renderer* renderer) const {
        return texture_ && textureRenderer_ == renderer ? keptHeight_ - rowsUploaded_ : keptHeight_;
    }
    // Drops the decoded and uploaded pixels (and a decode under way). A picture read from bytes is decoded
    // again when next used; one made from a surface keeps that surface and is uploaded again.
    void releasePixels();
    // Notes that a live node holds the texture in this frame (drawing it notes the same).
    void markInUse() const;
    // True while it holds pixels beyond its bytes: decoded, uploaded or being decoded.
    bool holdsPixels() const;
    // True once its bytes turned out not to decode, or their decode was abandoned (said once in the log).
    bool decodeFailed() const { return failed_; }
    // Accepted until its pixels failed: then Unreadable (they did not decode) or Refused (the decode ran
    // past its time budget).
    PictureVerdict verdict() const { return verdict_; }

private:
    friend class PictureResidency;
    Texture();
    // Decodes the kept bytes (or takes what a worker decoded) unless the surface is there; false when
    // they do not decode, or when `wait` is false and a worker is still at them.
    bool decode(bool wait = true) const;
    // Uploads the rest of the surface to `renderer`, dropping the decoded copy when the bytes can give it
    // again; null when that failed (logged).
    SDL_Texture* upload(SDL_Renderer* renderer);
    // Uploads up to `rows` more rows of the surface to `renderer` (the texture is made with the first; one
    // made for another renderer is dropped); once the last is up, as upload. True when it is whole.
    bool uploadRows(SDL_Renderer* renderer, int rows);
    void forgetJob() const;
    // Frees the upload and, when the bytes can give it again, the decoded copy.
    void dropPixels();
    // The frame the texture was last held or drawn in (PictureResidency's clock).
    unsigned long lastUse() const { return lastUse_; }

    // The encoded picture, kept for decoding again; null for a texture made from a surface, or once the
    // bytes turned out not to decode.
    mutable std::shared_ptr<const std::vector<char>> encoded_;
    PictureHeader header_;
    // A decode started ahead of use (PictureDecoder's job), until its pixels are taken.
    mutable std::shared_ptr<PictureDecodeJob> job_;
    mutable SDL_Surface* surface_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Renderer* textureRenderer_ = nullptr;
    // Rows of the surface uploaded to texture_ so far, from the top: drawn only once they are all there.
    int rowsUploaded_ = 0;
    mutable bool opaque_ = false;
    mutable bool opacityKnown_ = false;
    // The bytes did not decode (logged once); they are dropped and never tried again.
    mutable bool failed_ = false;
    mutable PictureVerdict verdict_ = PictureVerdict::Accepted;
    mutable unsigned long lastUse_ = 0;
    int width_ = 0;
    int height_ = 0;
    int keptWidth_ = 0;
    int keptHeight_ = 0;
    std::string name_;
    unsigned long long serial_;
};

} // namespace engine
