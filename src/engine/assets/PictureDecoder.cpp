#include "engine/assets/PictureDecoder.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <utility>

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__) && !defined(HABITGAME_NO_PICTURE_THREADS)
#define HABITGAME_NO_PICTURE_THREADS 1
#endif

namespace engine {

DecodedPicture::DecodedPicture(DecodedPicture&& other) noexcept
    : surface(std::exchange(other.surface, nullptr)), opaque(other.opaque), failure(std::move(other.failure)),
      reason(std::move(other.reason)) {}

DecodedPicture& DecodedPicture::operator=(DecodedPicture&& other) noexcept {
    if (this != &other) {
        if (surface)
            SDL_FreeSurface(surface);
        surface = std::exchange(other.surface, nullptr);
        opaque = other.opaque;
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

DecodedPicture PictureDecoder::decode(const std::vector<char>& bytes, const PictureHeader& header) {
    DecodedPicture out;
    // The decoder of the format the guard read the size from, so no other decoder gets to read the bytes its
    // own way.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* decoded = nullptr;
    if (rw) {
        decoded = header.format == PictureHeader::Format::Png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw);
        SDL_RWclose(rw);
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
    out.opaque = allPixelsOpaque(decoded);
    out.surface = decoded;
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

void PictureDecoder::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        jobQueued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            return;
        std::shared_ptr<Job> job = std::move(queue_.front());
        queue_.pop_front();
        // A job whose texture let go of it (its pixels were dropped, or it died) is not worth decoding.
        if (job.use_count() == 1 || job->state != Job::State::Waiting)
            continue;
        job->state = Job::State::Decoding;
        lock.unlock();
        DecodedPicture result = decode(*job->bytes, job->header);
        lock.lock();
        job->result = std::move(result);
        job->state = Job::State::Done;
        jobDone_.notify_all();
    }
}

bool PictureDecoder::isDone(const Job& job) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return job.state == Job::State::Done || job.state == Job::State::Taken;
}

bool PictureDecoder::isDecoded(const Job& job) const {
    std::lock_guard<std::mutex> lock(mutex_);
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
