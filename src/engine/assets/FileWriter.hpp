#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

// Writes and removes files of the writable directory away from the frame: a worker thread of its own does
// the disk work (each write through writeFileAtomically, so a kill leaves the old file or the new one), in
// the order asked. The main thread learns each outcome through dispatch(): the completions run there, in
// order, after the log lines of any failure. Until then the file reads as it will be (pendingBytes), so a
// picture stored a moment ago can be shown at once.
//
// Not deferred (the default, and every build without threads), each job is done at the call and its
// completion runs before the call returns, exactly as a plain write would. The frame loop defers them.
class FileWriter {
public:
    // The outcome of one job: true when the file is written (or removed, or was already absent).
    using Done = std::function<void(bool ok)>;

    static FileWriter& shared();
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Queues `bytes` for `path`. A queued write of the same path that has not begun is superseded: it is
    // dropped and its completion runs with this one's outcome (its contents are never on disk, only the
    // newer ones), after every job asked before this one.
    void write(const std::string& path, std::string bytes, Done done = nullptr);
    // Queues the removal of `path` (a regular file only; nothing else is touched), ordered with the writes.
    void remove(const std::string& path, Done done = nullptr);

    // What a read of `path` should see while jobs for it are queued or running: kNone when there are none
    // (read the disk), else the file's coming contents, or kRemoved.
    enum class Pending { kNone, kBytes, kRemoved };
    Pending pending(const std::string& path, std::shared_ptr<const std::string>* bytes = nullptr) const;

    // On: jobs go to the worker and complete at dispatch(). Off: each job is done at the call. Turning it
    // off first waits for and dispatches what is queued.
    void setDeferred(bool deferred);
    bool isDeferred() const { return deferred_; }

    // Runs the completions of the jobs that have finished, in the order the jobs were asked. Main thread.
    void dispatch();
    // Waits until every queued job is done, then dispatch(): the fixed point of a headless frame, and of
    // the end of the program.
    void waitAndDispatch();
    // True while jobs are queued, running or waiting to be dispatched.
    bool busy() const;

private:
    struct Job {
        std::string path;
        std::shared_ptr<const std::string> bytes; // null: a removal
        std::vector<Done> done;
    };
    struct Finished {
        std::vector<Done> done;
        bool ok = false;
        std::string failure; // logged at dispatch
    };

    FileWriter() = default;
    void queue(Job job);
    void work();
    // Takes the head of the queue as the running job and does it (the lock is held on entry and on return).
    void runHead(std::unique_lock<std::mutex>& lock);
    static Finished run(const Job& job);

    mutable std::mutex mutex_;
    std::condition_variable jobQueued_;
    std::condition_variable jobDone_;
    std::deque<Job> queue_;
    std::unique_ptr<Job> running_;
    std::vector<Finished> finished_;
    std::thread worker_;
    bool deferred_ = false;
    bool stopping_ = false;
};

} // namespace engine
