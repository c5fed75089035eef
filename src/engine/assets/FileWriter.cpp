/*
 * Carries out file writes and removals one at a time and hands their outcomes back to the caller's
 * side. A deferred job goes from queue_ to running_ to finished_, and its completions run when
 * dispatch empties that list; a direct job skips the first two steps. The mutex guards these
 * three, but is released during disk work and while completions run. deferred_ is read and set
 * without it, so setDeferred and the calls that add jobs belong on one thread.
 */
#include "engine/assets/FileWriter.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/base/Log.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {
#ifdef HABITGAME_NO_PICTURE_THREADS
// A build without threads does every job at its call.
constexpr bool kThreads = false;
#else
constexpr bool kThreads = true;
#endif
} // namespace

FileWriter& FileWriter::shared() {
    static FileWriter instance;
    return instance;
}

// The worker leaves only once the queue is empty, so waiting jobs still reach the disk. Their
// completions do not run here; whoever needs them calls waitAndDispatch first.
FileWriter::~FileWriter() {
    {
        // Set under the lock, so the worker cannot miss the notification between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    jobQueued_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void FileWriter::write(const std::string& path, std::string bytes, Done done) {
    Job job;
    job.path = path;
    // Shared, so contents handed out by pending stay valid after the job is gone.
    job.bytes = std::make_shared<const std::string>(std::move(bytes));
    if (done)
        job.done.push_back(std::move(done));
    queue(std::move(job));
}

// Leaving bytes null is what marks the job as a removal.
void FileWriter::remove(const std::string& path, Done done) {
    Job job;
    job.path = path;
    if (done)
        job.done.push_back(std::move(done));
    queue(std::move(job));
}

void FileWriter::queue(Job job) {
    if (!deferred_) {
        Finished result = run(job);
        result.done = std::move(job.done);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_.push_back(std::move(result));
        }
        // Called with the lock released, because dispatch takes the same mutex.
        dispatch();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Superseded: a write of the same file still waiting is dropped; its completions go with this job.
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            // Only a write replaces a write, and a waiting removal stays in place. The running job
            // is no longer in queue_, so it is never dropped.
            if (it->path == job.path && it->bytes && job.bytes) {
                // Taken out before erase destroys the job. The erase also invalidates the
                // iterator, so the loop has to end here.
                std::vector<Done> earlier = std::move(it->done);
                queue_.erase(it);
                for (Done& done : job.done)
                    earlier.push_back(std::move(done));
                job.done = std::move(earlier);
                break;
            }
        }
        queue_.push_back(std::move(job));
        if (!worker_.joinable())
            worker_ = std::thread([this] { work(); });
    }
    jobQueued_.notify_one();
}

FileWriter::Finished FileWriter::run(const Job& job) {
    Finished result;
    if (job.bytes) {
        result.ok = writeFileAtomically(job.path, *job.bytes, &result.failure);
        return result;
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link counts as not a regular file and is left
    // alone.
    if (::lstat(job.path.c_str(), &info) != 0) {
        // A file that is already absent counts as removed.
        result.ok = errno == ENOENT;
        if (!result.ok)
            result.failure = "FileWriter: cannot remove " + job.path + ": " + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        result.failure = "FileWriter: " + job.path + " is not a file; it is not removed";
    } else if (::unlink(job.path.c_str()) != 0 && errno != ENOENT) {
        result.failure = "FileWriter: cannot remove " + job.path + ": " + std::strerror(errno);
    } else {
        result.ok = true;
    }
    return result;
}

void FileWriter::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // One job at a time, whichever thread runs it: the order asked is the order written.
        jobQueued_.wait(lock, [this] { return stopping_ || (!queue_.empty() && !running_); });
        if (queue_.empty())
            return; // stopping, and nothing left to write
        runHead(lock);
    }
}

// Needs a non-empty queue and no running job. running_ stays set while the lock is released, which
// keeps other threads from starting a second job and lets pending still find this one.
void FileWriter::runHead(std::unique_lock<std::mutex>& lock) {
    running_ = std::make_unique<Job>(std::move(queue_.front()));
    queue_.pop_front();
    lock.unlock();
    Finished result = run(*running_);
    lock.lock();
    result.done = std::move(running_->done);
    running_.reset();
    finished_.push_back(std::move(result));
    jobDone_.notify_all();
    // The worker may have slept through queued jobs because another thread was running one.
    jobQueued_.notify_one();
}

FileWriter::Pending FileWriter::pending(const std::string& path,
                                        std::shared_ptr<const std::string>* bytes) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The last match wins, as the queue is younger than the running job: with a write running and
    // a removal queued, the answer is kRemoved.
    const Job* latest = nullptr;
    if (running_ && running_->path == path)
        latest = running_.get();
    for (const Job& job : queue_)
        if (job.path == path)
            latest = &job;
    if (!latest)
        return Pending::kNone;
    if (bytes)
        *bytes = latest->bytes;
    return latest->bytes ? Pending::kBytes : Pending::kRemoved;
}

void FileWriter::setDeferred(bool deferred) {
    // Emptied first, so that no older queued job can land after a direct one.
    if (!deferred)
        waitAndDispatch();
    deferred_ = deferred && kThreads;
}

void FileWriter::dispatch() {
    std::vector<Finished> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken out in one swap so completions run without the lock and may themselves queue jobs.
        finished.swap(finished_);
    }
    for (Finished& result : finished) {
        if (!result.failure.empty())
            log("%s", result.failure.c_str());
        for (Done& done : result.done)
            done(result.ok);
    }
}

void FileWriter::waitAndDispatch() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // Checked before the queue, since runHead would otherwise replace a job still in
            // progress.
            if (running_) {
                jobDone_.wait(lock);
            } else if (!queue_.empty()) {
                // Rather than wait for the worker to wake, the waiting thread does the next job itself.
                runHead(lock);
            } else {
                break;
            }
        }
    }
    dispatch();
}

bool FileWriter::busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !queue_.empty() || running_ || !finished_.empty();
}

} // namespace engine
