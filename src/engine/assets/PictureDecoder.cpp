#include "engine/assets/PictureDecoder.hpp"

#include "engine/assets/PictureOffload.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__) && !defined(HABITGAME_NO_PICTURE_THREADS)
#define HABITGAME_NO_PICTURE_THREADS 1
#endif

namespace engine {

DecodedPicture::DecodedPicture(DecodedPicture&& other) noexcept
    : surface(std::exchange(other.surface, nullptr)), opaque(other.opaque), verdict(other.verdict),
      failure(std::move(other.failure)), reason(std::move(other.reason)) {}

DecodedPicture& DecodedPicture::operator=(DecodedPicture&& other) noexcept {
    if (this != &other) {
        if (surface)
            SDL_FreeSurface(surface);
        surface = std::exchange(other.surface, nullptr);
        opaque = other.opaque;
        verdict = other.verdict;
        failure = std::move(other.failure);
        reason = std::move(other.reason);
    }
    return *this;
}

DecodedPicture::~DecodedPicture() {
    if (surface)
        SDL_FreeSurface(surface);
}

SDL_Surface* DecodedPicture::release() {
    return std::exchange(surface, nullptr);
}

class PictureDecodeJob {
public:
    enum class State { Waiting, Decoding, Done, Taken };
    std::shared_ptr<const std::vector<char>> bytes;
    PictureHeader header;
    // All below is guarded by the decoder's mutex.
    State state = State::Waiting;
    DecodedPicture result;
    // Decoding on the offload (state Decoding) while non-zero.
    int offloadId = 0;
    PictureOffload* offload = nullptr;
    // The offload gave no pixels: the taker decodes the bytes itself, without waiting.
    bool offloadFailed = false;

    PictureDecodeJob() = default;
    PictureDecodeJob(const PictureDecodeJob&) = delete;
    PictureDecodeJob& operator=(const PictureDecodeJob&) = delete;
    ~PictureDecodeJob() {
        if (offloadId)
            offload->forget(offloadId);
    }
};

bool PictureDecoder::allPixelsOpaque(SDL_Surface* surface) {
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

namespace {

// The calling thread's CPU time; where there is no such clock (the browser), the time since some start.
double threadCpuSeconds() {
    timespec now{};
#ifdef CLOCK_THREAD_CPUTIME_ID
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0)
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
#endif
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The picture's bytes as the decoder reads them, with the clock of its time budget. Every read (libpng asks
// for 8 KiB of image data at a time, libjpeg for 4 KiB) checks the thread's CPU time first; past the
// deadline the input ends: a JPEG reader meets the end of the image, a PNG reader bytes that are no chunk
// and no deflate stream, so either stops within one more step, and its result is dropped.
struct BudgetedInput {
    const char* data = nullptr;
    Sint64 size = 0;
    Sint64 at = 0;
    double deadline = 0;
    bool abandoned = false;
};

BudgetedInput& inputOf(SDL_RWops* rw) {
    return *static_cast<BudgetedInput*>(rw->hidden.unknown.data1);
}

SDL_RWops* openBudgeted(BudgetedInput& input) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw)
        return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &input;
    rw->size = [](SDL_RWops* ctx) { return inputOf(ctx).size; };
    rw->seek = [](SDL_RWops* ctx, Sint64 offset, int whence) -> Sint64 {
        BudgetedInput& in = inputOf(ctx);
        const Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? in.at : in.size;
        in.at = std::clamp<Sint64>(base + offset, 0, in.size);
        return in.at;
    };
    rw->read = [](SDL_RWops* ctx, void* ptr, size_t size, size_t count) -> size_t {
        BudgetedInput& in = inputOf(ctx);
        if (size == 0 || count == 0)
            return 0;
        if (!in.abandoned && threadCpuSeconds() > in.deadline)
            in.abandoned = true;
        if (in.abandoned) {
            // SDL_image's PNG reader does not look at how much was read: all ones are no chunk length it
            // takes (over 2^31) and no deflate block type.
            std::memset(ptr, 0xFF, size * count);
            return 0;
        }
        const size_t whole = static_cast<size_t>(in.size - in.at) / size;
        const size_t n = std::min(count, whole);
        std::memcpy(ptr, in.data + in.at, n * size);
        in.at += static_cast<Sint64>(n * size);
        // Past the end as past the deadline: what was not read is no chunk and no deflate stream, rather
        // than whatever the reader's buffer held before.
        if (n < count)
            std::memset(static_cast<char*>(ptr) + n * size, 0xFF, (count - n) * size);
        return n;
    };
    rw->write = [](SDL_RWops*, const void*, size_t, size_t) -> size_t { return 0; };
    rw->close = [](SDL_RWops* ctx) {
        SDL_FreeRW(ctx);
        return 0;
    };
    return rw;
}

// Half the size each way (an odd last row or column is left out), each pixel the mean of four, their
// colours weighted by their opacity (a fully transparent pixel's colour, which no one sees, does not bleed
// into its neighbours).
SDL_Surface* halved(SDL_Surface* in) {
    const int w = std::max(1, in->w / 2), h = std::max(1, in->h / 2);
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out)
        return nullptr;
    const int right = in->w > 1 ? 1 : 0;
    for (int y = 0; y < h; ++y) {
        const auto* top = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(in->pixels) +
                                                          static_cast<std::ptrdiff_t>(2 * y) * in->pitch);
        const auto* bottom =
            in->h > 1 ? reinterpret_cast<const Uint32*>(reinterpret_cast<const Uint8*>(top) + in->pitch)
                      : top;
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) +
                                              static_cast<std::ptrdiff_t>(y) * out->pitch);
        for (int x = 0; x < w; ++x) {
            const Uint32 p[4] = {top[2 * x], top[2 * x + right], bottom[2 * x], bottom[2 * x + right]};
            Uint32 a = 0, r = 0, g = 0, b = 0;
            for (Uint32 q : p) {
                const Uint32 qa = q >> 24;
                a += qa;
                r += ((q >> 16) & 0xFF) * qa;
                g += ((q >> 8) & 0xFF) * qa;
                b += (q & 0xFF) * qa;
            }
            row[x] = a == 0 ? 0 : (((a + 2) / 4) << 24) | ((r / a) << 16) | ((g / a) << 8) | (b / a);
        }
    }
    return out;
}

// The picture at `width` x `height`: halved while it is at least twice that, then stretched the rest of
// the way. Frees `picture`; null when memory ran out.
SDL_Surface* scaledDown(SDL_Surface* picture, int width, int height) {
    while (picture->w >= 2 * width && picture->h >= 2 * height) {
        SDL_Surface* half = halved(picture);
        SDL_FreeSurface(picture);
        if (!half)
            return nullptr;
        picture = half;
    }
    if (picture->w == width && picture->h == height)
        return picture;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (out && SDL_SoftStretchLinear(picture, nullptr, out, nullptr) != 0) {
        SDL_FreeSurface(out);
        out = nullptr;
    }
    SDL_FreeSurface(picture);
    return out;
}

} // namespace

void PictureDecoder::keptSize(int width, int height, int& keptWidth, int& keptHeight) {
    keptWidth = width;
    keptHeight = height;
    const int side = std::max(width, height);
    if (side <= kMaxKeptSide)
        return;
    const double scale = static_cast<double>(kMaxKeptSide) / side;
    keptWidth = std::clamp(static_cast<int>(std::lround(width * scale)), 1, kMaxKeptSide);
    keptHeight = std::clamp(static_cast<int>(std::lround(height * scale)), 1, kMaxKeptSide);
}

DecodedPicture PictureDecoder::decode(const std::vector<char>& bytes, const PictureHeader& header,
                                      double cpuSeconds) {
    DecodedPicture out;
    // The decoder of the format the guard read the size from, so no other decoder gets to read the bytes its
    // own way.
    BudgetedInput input;
    input.data = bytes.data();
    input.size = static_cast<Sint64>(bytes.size());
    input.deadline = threadCpuSeconds() + cpuSeconds;
    SDL_RWops* rw = openBudgeted(input);
    SDL_Surface* decoded = nullptr;
    if (rw) {
        decoded = header.format == PictureHeader::Format::Png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw);
        SDL_RWclose(rw);
    }
    if (input.abandoned) {
        if (decoded)
            SDL_FreeSurface(decoded);
        out.failure = "abandoned";
        out.verdict = PictureVerdict::Refused;
        out.reason = "its decode ran past " + std::to_string(static_cast<int>(cpuSeconds * 1000 + 0.5)) +
                     " ms of CPU time";
        return out;
    }
    if (!decoded) {
        out.failure = "cannot decode";
        out.reason = IMG_GetError();
        return out;
    }
    // One pixel layout for everything keeps uploads and screenshots simple.
    if (decoded->format->format != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(decoded);
        if (!converted) {
            out.failure = "cannot convert";
            out.reason = SDL_GetError();
            return out;
        }
        decoded = converted;
    }
    if (decoded->w != header.width || decoded->h != header.height) {
        // The size was promised at creation; pixels of another size would be drawn misplaced.
        out.failure = "cannot decode";
        out.reason = "its header says " + std::to_string(header.width) + "x" + std::to_string(header.height) +
                     ", its pixels are " + std::to_string(decoded->w) + "x" + std::to_string(decoded->h);
        SDL_FreeSurface(decoded);
        return out;
    }
    int keptWidth = 0, keptHeight = 0;
    keptSize(header.width, header.height, keptWidth, keptHeight);
    if (keptWidth != header.width || keptHeight != header.height) {
        decoded = scaledDown(decoded, keptWidth, keptHeight);
        if (!decoded) {
            out.failure = "cannot convert";
            out.reason = SDL_GetError();
            return out;
        }
    }
    out.opaque = allPixelsOpaque(decoded);
    out.surface = decoded;
    out.verdict = PictureVerdict::Accepted;
    return out;
}

PictureDecoder& PictureDecoder::shared() {
    static PictureDecoder decoder;
    return decoder;
}

PictureDecoder::~PictureDecoder() {
    setWorkerCount(0);
}

int PictureDecoder::defaultWorkerCount() {
#ifdef HABITGAME_NO_PICTURE_THREADS
    return 0;
#else
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 0, 3);
#endif
}

void PictureDecoder::setWorkerCount(int count) {
#ifdef HABITGAME_NO_PICTURE_THREADS
    count = 0;
#endif
    std::vector<std::thread> stopped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wantedWorkers_ = std::max(0, count);
        if (static_cast<int>(workers_.size()) <= wantedWorkers_)
            return;
        // Fewer workers: stop them all and let start() bring up the new number.
        stopping_ = true;
        stopped.swap(workers_);
    }
    jobQueued_.notify_all();
    for (std::thread& worker : stopped)
        worker.join();
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
    // A job left in the queue without workers is decoded by whoever takes it.
    if (wantedWorkers_ == 0)
        queue_.clear();
    jobDone_.notify_all();
}

void PictureDecoder::setOffload(PictureOffload* offload) {
    std::lock_guard<std::mutex> lock(mutex_);
    offload_ = offload;
}

bool PictureDecoder::decodesAhead() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return wantedWorkers_ > 0 || offload_;
}

int PictureDecoder::workerCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return wantedWorkers_;
}

std::shared_ptr<PictureDecoder::Job> PictureDecoder::start(std::shared_ptr<const std::vector<char>> bytes,
                                                           const PictureHeader& header) {
    auto job = std::make_shared<Job>();
    job->bytes = std::move(bytes);
    job->header = header;
    std::lock_guard<std::mutex> lock(mutex_);
    if (wantedWorkers_ == 0 && offload_) {
        job->offloadId = offload_->start(*job->bytes, header);
        if (job->offloadId) {
            job->offload = offload_;
            job->state = Job::State::Decoding;
        } else {
            job->offloadFailed = true;
        }
    }
    if (wantedWorkers_ == 0)
        return job;
    if (!decodersReady_) {
        // The image library sets up its decoders on first use; done here once, before any worker runs, the
        // workers' own calls only read that state.
        IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
        decodersReady_ = true;
    }
#ifndef HABITGAME_NO_PICTURE_THREADS
    while (static_cast<int>(workers_.size()) < wantedWorkers_)
        workers_.emplace_back([this] {
            work();
            // The image library's error text lives in SDL's storage for this thread, which SDL frees
            // only for threads of its own.
            SDL_TLSCleanup();
        });
#endif
    queue_.push_back(job);
    jobQueued_.notify_one();
    return job;
}

long long PictureDecoder::peakPixelsInFlight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peakPixelsInFlight_;
}

bool PictureDecoder::frontCanStart() const {
    if (queue_.empty())
        return false;
    const std::shared_ptr<Job>& job = queue_.front();
    // A job nobody waits for any more is taken off at once, whatever its size.
    if (job.use_count() == 1 || job->state != Job::State::Waiting)
        return true;
    const long long pixels = static_cast<long long>(job->header.width) * job->header.height;
    return pixelsInFlight_ == 0 || pixelsInFlight_ + pixels <= kMaxPixelsInFlight;
}

void PictureDecoder::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        jobQueued_.wait(lock, [this] { return stopping_ || frontCanStart(); });
        if (stopping_)
            return;
        std::shared_ptr<Job> job = std::move(queue_.front());
        queue_.pop_front();
        // A job whose texture let go of it (its pixels were dropped, or it died) is not worth decoding.
        if (job.use_count() == 1 || job->state != Job::State::Waiting)
            continue;
        job->state = Job::State::Decoding;
        const long long pixels = static_cast<long long>(job->header.width) * job->header.height;
        pixelsInFlight_ += pixels;
        peakPixelsInFlight_ = std::max(peakPixelsInFlight_, pixelsInFlight_);
        lock.unlock();
        DecodedPicture result = decode(*job->bytes, job->header);
        lock.lock();
        pixelsInFlight_ -= pixels;
        job->result = std::move(result);
        job->state = Job::State::Done;
        jobDone_.notify_all();
        // Its pixels are no longer in flight: a job that waited for room may start.
        jobQueued_.notify_all();
    }
}

// Takes what the offload decoded into the job's result, once it is there; when it gave nothing, the job
// waits to be decoded by its taker.
void PictureDecoder::collectOffloaded(Job& job) {
    if (!job.offloadId)
        return;
    const PictureOffload::State state = job.offload->poll(job.offloadId);
    if (state == PictureOffload::State::Pending)
        return;
    const int id = std::exchange(job.offloadId, 0);
    SDL_Surface* surface = nullptr;
    bool opaque = false;
    if (state == PictureOffload::State::Decoded) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, job.header.width, job.header.height, 32,
                                                 SDL_PIXELFORMAT_ARGB8888);
        if (surface && !job.offload->take(id, surface->pixels, surface->pitch, opaque)) {
            SDL_FreeSurface(surface);
            surface = nullptr;
        }
    }
    if (!surface) {
        job.offload->forget(id);
        job.offloadFailed = true;
        job.state = Job::State::Waiting;
        return;
    }
    int keptWidth = 0, keptHeight = 0;
    keptSize(job.header.width, job.header.height, keptWidth, keptHeight);
    if (keptWidth != job.header.width || keptHeight != job.header.height) {
        surface = scaledDown(surface, keptWidth, keptHeight);
        if (!surface) {
            job.offloadFailed = true;
            job.state = Job::State::Waiting;
            return;
        }
        opaque = allPixelsOpaque(surface);
    }
    job.result.surface = surface;
    job.result.opaque = opaque;
    job.result.verdict = PictureVerdict::Accepted;
    job.state = Job::State::Done;
}

bool PictureDecoder::isDone(Job& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    collectOffloaded(job);
    return job.state == Job::State::Done || job.state == Job::State::Taken ||
           (job.state == Job::State::Waiting && job.offloadFailed);
}

bool PictureDecoder::isDecoded(Job& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    collectOffloaded(job);
    return job.state == Job::State::Done && job.result.surface;
}

// Decodes a waiting job on the calling thread, with the lock let go meanwhile so workers and queries go on.
void PictureDecoder::decodeOnThisThread(Job& job, std::unique_lock<std::mutex>& lock) {
    job.state = Job::State::Decoding;
    lock.unlock();
    DecodedPicture result = decode(*job.bytes, job.header);
    lock.lock();
    job.result = std::move(result);
    job.state = Job::State::Done;
}

bool PictureDecoder::decodesWell(Job& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (job.state != Job::State::Waiting || !workers_.empty())
        return job.state == Job::State::Done && job.result.surface;
    decodeOnThisThread(job, lock);
    return job.result.surface != nullptr;
}

DecodedPicture PictureDecoder::take(Job& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    collectOffloaded(job);
    if (job.offloadId) {
        // Needed now, and nothing here can wait for the offload: decoded on this thread instead.
        job.offload->forget(std::exchange(job.offloadId, 0));
        job.state = Job::State::Waiting;
    }
    if (job.state == Job::State::Waiting) {
        auto queued =
            std::find_if(queue_.begin(), queue_.end(), [&](const auto& j) { return j.get() == &job; });
        if (queued != queue_.end() && !workers_.empty()) {
            // Needed now: first in line for the next free worker.
            std::shared_ptr<Job> keep = std::move(*queued);
            queue_.erase(queued);
            queue_.push_front(std::move(keep));
            jobQueued_.notify_one();
        } else {
            if (queued != queue_.end())
                queue_.erase(queued);
            decodeOnThisThread(job, lock);
        }
    }
    jobDone_.wait(lock, [&] {
        return job.state == Job::State::Done || job.state == Job::State::Taken ||
               (job.state == Job::State::Waiting && workers_.empty());
    });
    if (job.state == Job::State::Waiting) {
        // The workers were stopped before reaching it.
        job.state = Job::State::Decoding;
        lock.unlock();
        DecodedPicture result = decode(*job.bytes, job.header);
        lock.lock();
        job.state = Job::State::Taken;
        return result;
    }
    if (job.state == Job::State::Taken)
        return DecodedPicture();
    job.state = Job::State::Taken;
    return std::move(job.result);
}

} // namespace engine
