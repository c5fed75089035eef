// The browser build's transport: emscripten's fetch API (the browser's own HTTP stack). Transfers run in
// the browser; their callbacks arrive on the main thread between frames.
//
// Limits as far as a page can set them: the total time-out is the fetch's own; the size cap is checked on
// every progress event (and against the announced length) and aborts the transfer; the stall watch runs
// once a frame. The browser follows redirects itself (up to its own limit of 20, not maxRedirects), keeps
// its own connections (six per origin) and has no separate connect time-out: the total time-out covers it.
// Both lanes share the browser's connections, so background transfers are held here beyond
// kBackgroundConnectionsPerHost at once: the rest stay free for the main lane. Extra headers are not sent
// (a page cannot set User-Agent, and any other custom header would make a cross-origin request need a
// preflight the service may not answer).
#include "engine/http/HttpTransport.hpp"

#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

// Aborts the browser's transfer behind a fetch. emscripten_fetch_close alone only forgets it: the transfer
// would still run and later write into the freed fetch.
EM_JS(void, habit_fetch_abort, (unsigned int id), {
    var xhr = Fetch.xhrs[id - 1];
    if (xhr)
        xhr.abort();
});

namespace engine {

namespace {

using SteadyClock = std::chrono::steady_clock;

// One fetch. It lives until the fetch's last callback has arrived, which may be after its job has gone
// back to the client (a transfer ended by a limit, or by stop()).
struct Transfer {
    std::unique_ptr<HttpJob> job;        // until the outcome is known
    emscripten_fetch_t* fetch = nullptr; // open until its last callback has arrived (null until started)
    SteadyClock::time_point startedAt;
    // The stall watch: when the window began and how many bytes had arrived then.
    SteadyClock::time_point windowStart;
    std::uint64_t windowBytes = 0;
    std::uint64_t bytesSoFar = 0;
};

class FetchTransport;
FetchTransport* g_transport = nullptr;

class FetchTransport final : public HttpTransport {
public:
    explicit FetchTransport(Finished finished) : finished_(std::move(finished)) { g_transport = this; }
    ~FetchTransport() override { g_transport = nullptr; }

    void start(std::unique_ptr<HttpJob> job) override;
    void watch() override;
    std::vector<std::unique_ptr<HttpJob>> stop() override;
    bool finishesWhileTheMainThreadWaits() const override { return false; }

    void finish(Transfer& transfer, emscripten_fetch_t* fetch);
    void abort(Transfer& transfer, HttpJob::Limit limit);

private:
    void launch(std::unique_ptr<HttpJob> job);
    // Starts the browser's transfers of the jobs launched in the frame that just ended.
    static void startLaunched(void*);
    void startTransfer(Transfer& transfer);
    // Hands a job back to the client; a background one frees its place for the next one held.
    void handBack(std::unique_ptr<HttpJob> job);

    Finished finished_;
    std::vector<Transfer*> transfers_; // owned: each goes in finish(), at its fetch's last callback
    std::deque<std::unique_ptr<HttpJob>> heldBackground_; // background jobs waiting for a place
    int backgroundRunning_ = 0;                           // background jobs started, not yet handed back
    // Launched in this frame, started once it has ended: opening a request costs the page milliseconds
    // (more for the first), which the frame that asked for it need not wait for.
    std::vector<Transfer*> launched_;
};

void onDone(emscripten_fetch_t* fetch) {
    auto* transfer = static_cast<Transfer*>(fetch->userData);
    if (g_transport && transfer)
        g_transport->finish(*transfer, fetch);
}

void onProgress(emscripten_fetch_t* fetch) {
    auto* transfer = static_cast<Transfer*>(fetch->userData);
    if (!g_transport || !transfer || !transfer->job)
        return;
    transfer->bytesSoFar = fetch->dataOffset + fetch->numBytes;
    const std::uint64_t cap = transfer->job->limits.maxBodyBytes;
    if (transfer->bytesSoFar > cap || fetch->totalBytes > cap)
        g_transport->abort(*transfer, HttpJob::Limit::BodyTooLarge);
}

void FetchTransport::start(std::unique_ptr<HttpJob> job) {
    if (job->lane == HttpRequest::Lane::Background) {
        if (backgroundRunning_ >= HttpClient::kBackgroundConnectionsPerHost) {
            heldBackground_.push_back(std::move(job));
            return;
        }
        ++backgroundRunning_;
    }
    launch(std::move(job));
}

void FetchTransport::handBack(std::unique_ptr<HttpJob> job) {
    const bool background = job->lane == HttpRequest::Lane::Background;
    finished_(std::move(job));
    if (!background)
        return;
    --backgroundRunning_;
    if (!heldBackground_.empty()) {
        std::unique_ptr<HttpJob> next = std::move(heldBackground_.front());
        heldBackground_.pop_front();
        ++backgroundRunning_;
        launch(std::move(next));
    }
}

void FetchTransport::launch(std::unique_ptr<HttpJob> job) {
    auto* transfer = new Transfer();
    transfer->job = std::move(job);
    transfers_.push_back(transfer);
    if (launched_.empty())
        emscripten_async_call(&FetchTransport::startLaunched, nullptr, 0);
    launched_.push_back(transfer);
}

void FetchTransport::startLaunched(void*) {
    if (!g_transport)
        return;
    const std::vector<Transfer*> launched = std::move(g_transport->launched_);
    g_transport->launched_.clear();
    for (Transfer* transfer : launched)
        g_transport->startTransfer(*transfer);
}

void FetchTransport::startTransfer(Transfer& transferRef) {
    Transfer* transfer = &transferRef;
    if (!transfer->job) {
        // Ended before it started (stop(), a limit): there is no fetch to wait for.
        transfers_.erase(std::find(transfers_.begin(), transfers_.end(), transfer));
        delete transfer;
        return;
    }
    const std::unique_ptr<HttpJob>& job = transfer->job;
    // A held job's clocks start with its transfer, not when it was sent.
    transfer->startedAt = transfer->windowStart = SteadyClock::now();
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, job->post ? "POST" : "GET");
    // Straight to the network: without REPLACE, emscripten first looks every request up in its IndexedDB
    // store (a database transaction in the frame that sends it), where this client never stores anything.
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
    attr.timeoutMSecs = static_cast<unsigned long>(std::max(0L, job->limits.totalTimeoutSeconds) * 1000);
    attr.onsuccess = onDone;
    attr.onerror = onDone; // a status (or none) and the bytes; the client decides what succeeded
    attr.onprogress = onProgress;
    attr.userData = transfer;
    // The same body type curl sends for a POST of raw bytes.
    static const char* const kPostHeaders[] = {"Content-Type", "application/x-www-form-urlencoded", nullptr};
    if (job->post) {
        attr.requestHeaders = kPostHeaders;
        attr.requestData = job->body.data();
        attr.requestDataSize = job->body.size();
    }
    transfer->fetch = emscripten_fetch(&attr, job->url.c_str());
    if (!transfer->fetch) {
        transfer->job->error = "cannot start the transfer";
        transfers_.erase(std::find(transfers_.begin(), transfers_.end(), transfer));
        std::unique_ptr<HttpJob> failed = std::move(transfer->job);
        delete transfer;
        handBack(std::move(failed));
    }
}

// The fetch's last callback: takes its outcome unless a limit ended the transfer already, and frees the
// fetch and the transfer.
void FetchTransport::finish(Transfer& transfer, emscripten_fetch_t* fetch) {
    if (transfer.fetch != fetch)
        return; // a callback of the close below
    if (transfer.job) {
        HttpJob& job = *transfer.job;
        job.status = fetch->status;
        if (fetch->numBytes > job.limits.maxBodyBytes)
            job.limit = HttpJob::Limit::BodyTooLarge;
        else if (fetch->data && fetch->numBytes > 0)
            job.received.assign(fetch->data, fetch->data + fetch->numBytes);
        // The browser gives no reason for a transfer that got no answer; only its own time-out is known.
        const long timeoutSeconds = job.limits.totalTimeoutSeconds;
        if ((job.status == 0 || job.status >= 600) && timeoutSeconds > 0 &&
            SteadyClock::now() - transfer.startedAt >= std::chrono::seconds(timeoutSeconds))
            job.error = "timed out after " + std::to_string(timeoutSeconds) + " s";
        else if (job.status == 0 || job.status >= 600)
            job.error = fetch->statusText[0] ? fetch->statusText : "no response";
        if (job.status >= 600)
            job.status = 0;
        handBack(std::move(transfer.job));
    }
    transfer.fetch = nullptr;
    fetch->userData = nullptr;
    emscripten_fetch_close(fetch);
    transfers_.erase(std::find(transfers_.begin(), transfers_.end(), &transfer));
    delete &transfer;
}

// Ends a running transfer for one of the client's limits (or stop()); the job goes back at once, the
// transfer when its fetch's last callback arrives.
void FetchTransport::abort(Transfer& transfer, HttpJob::Limit limit) {
    if (!transfer.job)
        return;
    transfer.job->limit = limit;
    transfer.job->status = 0;
    const unsigned int id = transfer.fetch ? transfer.fetch->id : 0;
    handBack(std::move(transfer.job));
    if (id)
        habit_fetch_abort(id);
}

void FetchTransport::watch() {
    const auto now = SteadyClock::now();
    // A copy: an abort may end a transfer at once.
    const std::vector<Transfer*> running = transfers_;
    for (Transfer* transfer : running) {
        // Not started yet (this frame's): nothing to watch.
        if (!transfer->fetch || !transfer->job || transfer->job->limits.lowSpeedSeconds <= 0)
            continue;
        const HttpLimits& limits = transfer->job->limits;
        const std::uint64_t wanted =
            static_cast<std::uint64_t>(limits.lowSpeedBytesPerSecond * limits.lowSpeedSeconds);
        if (transfer->bytesSoFar - transfer->windowBytes >= wanted) {
            transfer->windowBytes = transfer->bytesSoFar;
            transfer->windowStart = now;
        } else if (now - transfer->windowStart >= std::chrono::seconds(limits.lowSpeedSeconds)) {
            abort(*transfer, HttpJob::Limit::Stalled);
        }
    }
}

std::vector<std::unique_ptr<HttpJob>> FetchTransport::stop() {
    std::vector<std::unique_ptr<HttpJob>> unfinished;
    for (auto& job : heldBackground_)
        unfinished.push_back(std::move(job));
    heldBackground_.clear();
    backgroundRunning_ = 0;
    const std::vector<Transfer*> running = transfers_;
    for (Transfer* transfer : running) {
        if (!transfer->job)
            continue;
        unfinished.push_back(std::move(transfer->job));
        if (transfer->fetch)
            habit_fetch_abort(transfer->fetch->id);
    }
    return unfinished;
}

} // namespace

std::unique_ptr<HttpTransport> makeHttpTransport(HttpTransport::Finished finished) {
    return std::make_unique<FetchTransport>(std::move(finished));
}

} // namespace engine
