// The HTTP client of the browser build: the same interface as the desktop's curl client, over emscripten's
// fetch API (the browser's own HTTP stack). Transfers run in the browser; their callbacks arrive on the main
// thread between frames and are held until dispatchResponses, which runs the handlers in the order the
// requests were sent, as on the desktop.
//
// Limits as far as a page can set them: the total time-out is the fetch's own; the size cap is checked on
// every progress event (and against the announced length) and aborts the transfer; the stall watch runs
// once a frame. The browser follows redirects itself (up to its own limit of 20, not maxRedirects), keeps
// its own connections (six per origin) and has no separate connect time-out: the total time-out covers it.
#include "engine/http/HttpClient.hpp"

#include "engine/base/Log.hpp"
#include "engine/http/HttpTrace.hpp"

#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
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

struct Job {
    HttpRequest* request = nullptr; // retained by send(), released after dispatch
    std::uint64_t sequence = 0;
    std::string url;
    bool post = false;
    std::string body;
    HttpLimits limits;
    SteadyClock::time_point sentAt;
    emscripten_fetch_t* fetch = nullptr; // open until its last callback has arrived
    bool done = false;                   // the outcome is known (finished, or ended by a limit)
    bool dispatched = false;             // its handler has run (or the client was shut down)
    bool overCap = false;
    bool stalled = false;
    long status = 0;
    std::vector<char> received;
    std::string error;
    long long ms = 0;
    // The stall watch: when the window began and how many bytes had arrived then.
    SteadyClock::time_point windowStart;
    std::uint64_t windowBytes = 0;
    std::uint64_t bytesSoFar = 0;
};

} // namespace

struct HttpClient::Impl {
    std::vector<Job*> jobs; // sent, not yet dispatched (owned)
    std::uint64_t nextSequence = 0;
    HttpLimits limits;

    void finish(Job& job, emscripten_fetch_t* fetch);
    void abort(Job& job);
    void watchStalls();
};

namespace {

HttpClient::Impl* g_impl = nullptr;

void onDone(emscripten_fetch_t* fetch) {
    auto* job = static_cast<Job*>(fetch->userData);
    if (g_impl && job)
        g_impl->finish(*job, fetch);
}

void onProgress(emscripten_fetch_t* fetch) {
    auto* job = static_cast<Job*>(fetch->userData);
    if (!g_impl || !job || job->done)
        return;
    job->bytesSoFar = fetch->dataOffset + fetch->numBytes;
    const std::uint64_t cap = job->limits.maxBodyBytes;
    if (job->bytesSoFar > cap || fetch->totalBytes > cap) {
        job->overCap = true;
        g_impl->abort(*job);
    }
}

} // namespace

// The fetch's last callback: takes its outcome unless a limit ended the transfer already, and frees the
// fetch. The job itself goes once its handler has run too.
void HttpClient::Impl::finish(Job& job, emscripten_fetch_t* fetch) {
    if (job.fetch != fetch)
        return; // a callback of the close below
    if (!job.done) {
        job.done = true;
        job.status = fetch->status;
        if (fetch->numBytes > job.limits.maxBodyBytes)
            job.overCap = true;
        else if (fetch->data && fetch->numBytes > 0)
            job.received.assign(fetch->data, fetch->data + fetch->numBytes);
        if ((job.status == 0 || job.status >= 600) && job.error.empty())
            job.error = fetch->statusText[0] ? fetch->statusText : "no response";
        if (job.status >= 600)
            job.status = 0;
        job.ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - job.sentAt).count();
    }
    job.fetch = nullptr;
    fetch->userData = nullptr;
    emscripten_fetch_close(fetch);
    if (job.dispatched)
        delete &job;
}

// Ends a running transfer for one of the client's limits; its handler then reports that limit.
void HttpClient::Impl::abort(Job& job) {
    if (job.done)
        return;
    job.done = true;
    job.status = 0;
    job.received.clear();
    job.ms = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - job.sentAt).count();
    if (job.fetch)
        habit_fetch_abort(job.fetch->id);
}

void HttpClient::Impl::watchStalls() {
    const auto now = SteadyClock::now();
    for (Job* job : jobs) {
        if (job->done || job->limits.lowSpeedSeconds <= 0)
            continue;
        const std::uint64_t wanted =
            static_cast<std::uint64_t>(job->limits.lowSpeedBytesPerSecond * job->limits.lowSpeedSeconds);
        if (job->bytesSoFar - job->windowBytes >= wanted) {
            job->windowBytes = job->bytesSoFar;
            job->windowStart = now;
        } else if (now - job->windowStart >= std::chrono::seconds(job->limits.lowSpeedSeconds)) {
            job->stalled = true;
            abort(*job);
        }
    }
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
    g_impl = impl_.get();
}

HttpClient::~HttpClient() {
    g_impl = nullptr;
}

HttpClient& HttpClient::shared() {
    static HttpClient instance;
    return instance;
}

void HttpClient::send(HttpRequest* request) {
    if (!request) {
        log("HttpClient: send called without a request");
        return;
    }
    auto* job = new Job();
    job->request = request;
    job->url = request->getUrl();
    job->post = request->getRequestType() == HttpRequest::Type::POST;
    if (job->post)
        job->body.assign(request->getRequestData().begin(), request->getRequestData().end());
    job->sentAt = SteadyClock::now();
    job->windowStart = job->sentAt;
    job->limits = impl_->limits;
    job->sequence = impl_->nextSequence++;
    request->retain();
    traceHttpSent(job->post, job->url, job->body);
    impl_->jobs.push_back(job);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, job->post ? "POST" : "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned long>(std::max(0L, job->limits.totalTimeoutSeconds) * 1000);
    attr.onsuccess = onDone;
    attr.onerror = onDone; // a status (or none) and the bytes; the handler decides what succeeded
    attr.onprogress = onProgress;
    attr.userData = job;
    // The same body type curl sends for a POST of raw bytes.
    static const char* const kPostHeaders[] = {"Content-Type", "application/x-www-form-urlencoded", nullptr};
    if (job->post) {
        attr.requestHeaders = kPostHeaders;
        attr.requestData = job->body.data();
        attr.requestDataSize = job->body.size();
    }
    job->fetch = emscripten_fetch(&attr, job->url.c_str());
    if (!job->fetch) {
        job->done = true;
        job->error = "cannot start the transfer";
    }
}

void HttpClient::dispatchResponses() {
    impl_->watchStalls();
    // Handlers run in the order the requests were sent: a finished request waits for those sent before it.
    std::sort(impl_->jobs.begin(), impl_->jobs.end(),
              [](const Job* a, const Job* b) { return a->sequence < b->sequence; });
    std::vector<Job*> ready;
    while (!impl_->jobs.empty() && impl_->jobs.front()->done) {
        ready.push_back(impl_->jobs.front());
        impl_->jobs.erase(impl_->jobs.begin());
    }
    for (Job* job : ready) {
        auto* response = new HttpResponse(job->request);
        const bool ok = !job->overCap && !job->stalled && job->status >= 200 && job->status < 300;
        response->setSucceed(ok);
        response->setResponseCode(job->status);
        response->responseData() = std::move(job->received);
        if (job->overCap)
            response->setErrorBuffer(bodyTooLargeText(job->limits.maxBodyBytes));
        else if (job->stalled)
            response->setErrorBuffer(
                stalledText(job->limits.lowSpeedBytesPerSecond, job->limits.lowSpeedSeconds));
        else if (!job->error.empty())
            response->setErrorBuffer(job->error);
        else if (!ok)
            response->setErrorBuffer("HTTP status " + std::to_string(job->status));
        traceHttpDone(job->url, ok, job->status, response->getResponseData().size(), job->ms);
        const HttpRequest::Callback callback = job->request->getResponseCallback();
        if (callback)
            callback(this, response);
        response->release();
        job->request->release();
        job->dispatched = true;
        if (!job->fetch)
            delete job;
    }
}

void HttpClient::waitAndDispatch() {
    // A page cannot block for the network; responses come between frames.
    dispatchResponses();
}

std::size_t HttpClient::inFlight() const {
    return impl_->jobs.size();
}

void HttpClient::setLimits(const HttpLimits& limits) {
    impl_->limits = limits;
}

const HttpLimits& HttpClient::getLimits() const {
    return impl_->limits;
}

void HttpClient::shutdown() {
    std::vector<Job*> dropped;
    dropped.swap(impl_->jobs);
    // Handlers of unfinished requests do not run after the end; the requests are let go.
    for (Job* job : dropped) {
        impl_->abort(*job);
        job->request->release();
        job->dispatched = true;
        if (!job->fetch)
            delete job;
    }
}

} // namespace engine
