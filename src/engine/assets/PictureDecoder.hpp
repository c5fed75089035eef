#pragma once

#include "engine/assets/PictureGuard.hpp"
#include "engine/assets/PictureHeader.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SDL_Surface;

namespace engine {

// The pixels of one decoded picture (ARGB8888, the size its header gave, or scaled down to keptSize when
// that is smaller), or why there are none. Owns its surface.
struct DecodedPicture {
    SDL_Surface* surface = nullptr;
    // Every pixel fully opaque.
    bool opaque = false;
    // Accepted with a surface; Unreadable when the bytes did not decode; Refused when the decode was
    // abandoned for running past its time budget.
    PictureVerdict verdict = PictureVerdict::Unreadable;
    // When there is no surface: what failed ("cannot decode", "cannot convert", "abandoned") and why, for
    // the log line.
    std::string failure;
    std::string reason;

    DecodedPicture() = default;
    DecodedPicture(DecodedPicture&& other) noexcept;
    DecodedPicture& operator=(DecodedPicture&& other) noexcept;
    DecodedPicture(const DecodedPicture&) = delete;
    DecodedPicture& operator=(const DecodedPicture&) = delete;
    ~DecodedPicture();
    // Hands the surface over to the caller.
    SDL_Surface* release();
};

// Decodes pictures that passed the picture guard: ahead of their first use on worker threads of its own,
// or, without workers, on the thread that takes the pixels. The workers touch nothing but a job's bytes and
// its result, never a texture, the renderer or the log, so what the program does and logs does not depend
// on when a worker finishes. Builds without threads (HABITGAME_NO_PICTURE_THREADS, a single-threaded web
// build) always decode on the taking thread.
//
// Bounds: a decode that runs past PictureBudget::kMaxDecodeCpuSeconds of its thread's CPU time is abandoned
// (its input ends there, and whatever it made is dropped); a picture over kMaxKeptSide a side is scaled down
// once, right after decoding, and only that copy is kept; the workers start a job only while the pixels of
// the jobs being decoded stay within kMaxPixelsInFlight (one job at a time always runs).
// One picture's decoding, from its start to the taking of its pixels (defined with the decoder).
class PictureDecodeJob;
class PictureOffload;

class PictureDecoder {
public:
    using Job = PictureDecodeJob;

    static PictureDecoder& shared();
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    // Worker threads for decoding ahead; 0 means every picture is decoded when its pixels are taken. Jobs
    // already started keep their place; fewer workers than before are stopped once their job is done.
    void setWorkerCount(int count);
    int workerCount() const;
    // A few workers, one fewer than the machine's cores (0 where threads cannot be used).
    static int defaultWorkerCount();
    // Without workers, pictures started ahead go to `offload` (not owned; null for none) instead of waiting
    // to be taken. Set before the first picture starts.
    void setOffload(PictureOffload* offload);
    // True when pictures started ahead are decoded off this thread (workers or an offload).
    bool decodesAhead() const;

    // Starts decoding `bytes` (a PNG or JPEG the guard accepted with this header) on a worker; without
    // workers the job only waits to be taken.
    std::shared_ptr<Job> start(std::shared_ptr<const std::vector<char>> bytes, const PictureHeader& header);
    // True when taking the job's pixels would not wait for a worker.
    bool isDone(Job& job);
    // True when the job is done and gave pixels (a failure is left for the taker to report).
    bool isDecoded(Job& job);
    // Without workers, decodes a job that waits to be taken (keeping the pixels for take); true when it gave
    // pixels, false when it did not decode (left for the taker to report) or is not waiting.
    bool decodesWell(Job& job);
    // The job's pixels: waits for the worker decoding them (moving a job still queued to the front), or
    // decodes them on this thread when there is no worker. Once only; later calls give an empty result.
    DecodedPicture take(Job& job);
    // Decodes on this thread, with the decoder of the header's format only, abandoning it past
    // `cpuSeconds` of this thread's CPU time.
    static DecodedPicture decode(const std::vector<char>& bytes, const PictureHeader& header,
                                 double cpuSeconds = PictureBudget::kMaxDecodeCpuSeconds);
    // The longest side of the pixels kept of a picture: twice the screen's width. The largest asset
    // (512 x 2048) is within it; a popup shows a larger picture shrunk to the screen anyway.
    static constexpr int kMaxKeptSide = 2048;
    // The size the pixels of a `width` x `height` picture are kept at: the same, or scaled down (the same
    // shape) to at most kMaxKeptSide a side.
    static void keptSize(int width, int height, int& keptWidth, int& keptHeight);
    // Decoded pixels of the jobs the workers decode at once: one picture at the pixel budget.
    static constexpr long long kMaxPixelsInFlight = PictureBudget::kMaxPixels;
    // The most pixels the workers were decoding at once so far (benchmarks and tests).
    long long peakPixelsInFlight() const;
    // True when every pixel of an ARGB8888 surface is fully opaque (one scan of its alpha bytes).
    static bool allPixelsOpaque(SDL_Surface* surface);

private:
    void decodeOnThisThread(Job& job, std::unique_lock<std::mutex>& lock);
    void collectOffloaded(Job& job);
    PictureDecoder() = default;
    void work();
    bool frontCanStart() const;

    mutable std::mutex mutex_;
    std::condition_variable jobQueued_;
    std::condition_variable jobDone_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::vector<std::thread> workers_;
    int wantedWorkers_ = defaultWorkerCount();
    long long pixelsInFlight_ = 0;
    long long peakPixelsInFlight_ = 0;
    bool stopping_ = false;
    bool decodersReady_ = false;
    PictureOffload* offload_ = nullptr;
};

} // namespace engine
