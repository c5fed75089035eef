#pragma once

#include "engine/assets/PictureGuard.hpp"
#include "engine/assets/UploadCost.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

struct SDL_Renderer;

namespace engine {

class Texture;

// Where every picture's pixels live, and when that changes: the one place that decides when pixels are
// decoded (ahead of their first frame, on the decoder's workers), uploaded (a few a frame, within the
// frame's spare time), and dropped (two seconds after no live node held them, when a scene leaves, when a
// renderer goes). The Director tells it which pictures the live scenes hold and when a scene left; the frame
// loop gives it the renderer and the time left in a frame; textures only carry out its calls.
//
// Drawing waits for a decode under way where frames must look the same however fast the workers are
// (headless runs, tests: the default), and uploads what it draws whole. In a window it does not: a picture
// still decoding is left out of the frame and drawn in the first frame after its decode is done, and a large
// picture whose upload does not fit in what is left of the frame (setDrawUploadSeconds) is left out the same
// way while it goes up in bands of rows in the next frames' spare time (uploadOneDecoded), one picture after
// the other; it is drawn once it is whole. Every upload's cost is measured per renderer (UploadCost), and
// what fits in a frame is judged by that.
class PictureResidency {
public:
    static PictureResidency& shared();
    PictureResidency(const PictureResidency&) = delete;
    PictureResidency& operator=(const PictureResidency&) = delete;

    void setDrawWaitsForDecodes(bool waits) { drawWaits_ = waits; }
    bool drawWaitsForDecodes() const { return drawWaits_; }

    // --- the frame's steps ---
    // A new frame: the clock of pixel use moves on (Director::tick).
    void frameStarted() { ++clock_; }
    // The pictures the live scenes hold in this frame, shown or hidden: noted in use and decoded ahead.
    // Pictures that no live node has held and nothing has drawn for kKeepUnusedFrames drop their pixels.
    void holdFrame(const std::vector<Texture*>& held);
    // Uploads the last picture of `pending` (a scene not shown yet) that needs it, whole or the part of it
    // that fits in `secondsLeft` (the rest goes on with uploadOneDecoded), taking it and those that need no
    // upload off the list; false when not even a band of it fits.
    bool uploadAhead(std::vector<Texture*>& pending, SDL_Renderer* renderer, double secondsLeft = 1e9);
    // Uploads to `renderer`, within `secondsLeft` and without waiting for any decode, the next band of the
    // picture being uploaded in bands, or else the first picture whose decoding ahead has finished (whole,
    // or its first band); false when there was none, or not even a band fits. Without decoding workers, one
    // waiting to be decoded is decoded here when that fits too.
    bool uploadOneDecoded(SDL_Renderer* renderer, double secondsLeft = 1e9);
    // The time left in this frame for uploads made by drawing (where drawing does not wait for decodes):
    // the frame loop sets it before each frame is drawn; each upload then takes what it measured.
    void setDrawUploadSeconds(double seconds) { drawUploadSeconds_ = seconds; }
    // Where drawing does not wait: true when `texture` (decoded) may be uploaded whole now, as it is drawn
    // (a small picture always may); otherwise it is put in line to go up in bands, and false.
    bool uploadsAtDraw(Texture& texture, const SDL_Renderer* renderer);
    // The measured cost of uploads, per renderer.
    const UploadCost& uploadCost() const { return uploadCost_; }
    // Pictures waiting to go up, or going up, in bands (in their order).
    std::size_t bandedUploads() const { return uploading_.size(); }
    // A band is at least this many rows (or what is left): fewer would cost more in calls than in pixels.
    static constexpr int kMinBandRows = 16;
    // A picture made in memory (a label whose text just changed) is uploaded whole whenever it is drawn, and
    // so is a picture this small: left out, it would blink.
    static constexpr long long kWholeAtDrawPixels = 32 * 1024;
    // A scene left: the cached textures that nothing else holds are dropped, and every picture outside
    // `kept` (what the live scenes still hold) drops its pixels.
    void sceneLeft(const std::unordered_set<const Texture*>& kept);
    // Drops every upload made for `renderer` (called before that renderer is destroyed).
    void rendererGone(SDL_Renderer* renderer);
    // Once pictures worth a few megabytes were dropped: hands the memory they leave free back to the system
    // (the allocator keeps the holes otherwise).
    void returnFreedMemory();

    // How long a picture that no live node holds keeps its pixels: two seconds of frames.
    static constexpr unsigned long kKeepUnusedFrames = 120;

    // Called on the main thread, once per picture, when its pixels fail: Unreadable (the bytes did not
    // decode) or Refused (the decode was abandoned), with the texture's name. One listener; null for none.
    using FailureListener = std::function<void(const std::string& name, PictureVerdict verdict)>;
    void setFailureListener(FailureListener listener) { failureListener_ = std::move(listener); }

    // releasePixels for every texture not in `kept`; returns how many had pixels to drop.
    std::size_t releasePixelsExcept(const std::unordered_set<const Texture*>& kept);
    // releasePixels for every texture that was neither held by a live node nor drawn in the last `frames`
    // frames; returns how many had pixels to drop.
    std::size_t releasePixelsUnusedFor(unsigned long frames);
    // Decoded copies held in memory by pictures read from bytes (each one is dropped when it is uploaded).
    std::size_t decodedCopies() const;
    // Bytes of pixels (decoded or uploaded) dropped so far, by releases and by textures that died.
    unsigned long long droppedPixelBytes() const { return droppedPixelBytes_; }
    unsigned long now() const { return clock_; }

private:
    friend class Texture;
    PictureResidency() = default;
    void added(Texture* texture) { live_.insert(texture); }
    void removed(Texture* texture);
    void decodingStarted(Texture* texture) { decoding_.push_back(texture); }
    void decodingEnded(const Texture* texture);
    void dropped(unsigned long long bytes) { droppedPixelBytes_ += bytes; }
    void failed(const Texture& texture);
    // The texture is whole, failed, dropped or gone: it leaves the line of banded uploads.
    void uploadEnded(const Texture* texture);
    // The rows of `texture` that fit in `secondsLeft` on `renderer`: all that are left, or at least a band;
    // 0 when not even that fits.
    int rowsFitting(const Texture& texture, const SDL_Renderer* renderer, double secondsLeft) const;
    // Uploads the rows of `texture` (decoded) that fit in `secondsLeft`; false when none do.
    bool uploadWithin(Texture& texture, SDL_Renderer* renderer, double secondsLeft);

    // Every live texture, so a renderer that goes away can take its uploads back. Only looked up and erased
    // by pointer; its order is never observed.
    std::unordered_set<Texture*> live_;
    // The textures with a decode started ahead of use, in the order they were started, for the upload step.
    std::vector<Texture*> decoding_;
    // The decoded textures going up in bands, in the order they were put in line.
    std::vector<Texture*> uploading_;
    UploadCost uploadCost_;
    double drawUploadSeconds_ = 1e9;
    unsigned long clock_ = 0;
    unsigned long long droppedPixelBytes_ = 0;
    unsigned long long droppedPixelBytesTrimmed_ = 0;
    bool drawWaits_ = true;
    FailureListener failureListener_;
};

} // namespace engine
