// The client's one front end over the build's transport: it takes requests, keeps their records, delivers
// the handlers on the main thread in send order and writes the trace; moving the bytes is the transport's.
#include "engine/http/HttpClient.hpp"

#include "engine/base/Log.hpp"
#include "engine/http/HttpTrace.hpp"
#include "engine/http/HttpTransport.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Why a job did not succeed, in a few words ("" for one that did): the client's own limit that ended it,
// else the transport's reason, else the status.
std::string failureReason(const HttpJob& job, bool ok) {
    switch (job.limit) {
    case HttpJob::Limit::UnreadableLength:
        return "unreadable Content-Length";
    case HttpJob::Limit::BodyTooLarge:
        return "body over " + std::to_string(job.limits.maxBodyBytes) + " bytes";
    case HttpJob::Limit::Stalled:
        return "stalled: under " + std::to_string(job.limits.lowSpeedBytesPerSecond) + " byte/s for " +
               std::to_string(job.limits.lowSpeedSeconds) + " s";
    case HttpJob::Limit::None:
        break;
    }
    if (!job.error.empty())
        return job.error;
    return ok ? std::string() : "status " + std::to_string(job.status);
}

} // namespace

struct HttpClient::Impl {
    std::mutex mutex;
    std::condition_variable idle;
    std::vector<std::unique_ptr<HttpJob>> finished; // handed back, waiting for dispatchResponses
    std::size_t inFlight = 0;                       // sent, not yet handed back
    std::uint64_t nextSequence = 0;
    HttpLimits limits;
    // Last, so it ends (and its worker with it) before the state it hands jobs back to.
    std::unique_ptr<HttpTransport> transport;

    void takeBack(std::unique_ptr<HttpJob> job) {
        job->ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - job->sentAt).count();
        std::lock_guard<std::mutex> lock(mutex);
        finished.push_back(std::move(job));
        --inFlight;
        idle.notify_all();
    }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
    impl_->transport = makeHttpTransport(
        [impl = impl_.get()](std::unique_ptr<HttpJob> job) { impl->takeBack(std::move(job)); });
}

// At the program's end only the transport is stopped; requests still held are left to the process exit,
// since their destructors may reach objects that are already gone.
HttpClient::~HttpClient() = default;

HttpClient& HttpClient::shared() {
    static HttpClient instance;
    return instance;
}

void HttpClient::send(HttpRequest* request) {
    if (!request) {
        log("HttpClient: send called without a request");
        return;
    }
    auto job = std::make_unique<HttpJob>();
    job->request = request;
    job->url = request->getUrl();
    job->post = request->getRequestType() == HttpRequest::Type::POST;
    job->lane = request->getLane();
    for (const std::string& header : request->getHeaders()) {
        // One header line each: a line break would let a value add headers, or end the head early.
        if (header.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos)
            job->headers.push_back(header);
        else
            log("HttpClient: a header with a line break or NUL is not sent");
    }
    if (job->post)
        job->body.assign(request->getRequestData().begin(), request->getRequestData().end());
    job->sentAt = SteadyClock::now();
    request->retain();
    traceHttpSent(job->post, job->url, job->body);
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        job->limits = impl_->limits;
        job->sequence = impl_->nextSequence++;
        ++impl_->inFlight;
    }
    impl_->transport->start(std::move(job));
}

void HttpClient::dispatchResponses() {
    impl_->transport->watch();
    std::vector<std::unique_ptr<HttpJob>> done;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        done.swap(impl_->finished);
    }
    // Handlers run in the order the requests were sent, not the order the network finished them, so a
    // headless run that waits for every transfer always delivers them alike.
    std::sort(done.begin(), done.end(),
              [](const auto& a, const auto& b) { return a->sequence < b->sequence; });
    for (auto& job : done) {
        {
            // Gone before the request is let go, so the request's last reference is the client's.
            HttpResponse response(job->request);
            const bool ok = job->limit == HttpJob::Limit::None && job->error.empty() && job->status >= 200 &&
                            job->status < 300;
            response.setSucceed(ok);
            response.setResponseCode(job->status);
            response.responseData() = std::move(job->received);
            const std::string reason = failureReason(*job, ok);
            response.setErrorBuffer(reason);
            traceHttpDone(job->url, ok, job->status, response.getResponseData().size(), job->ms, reason);
            if (!ok) {
                // The URL last: the log's own bound may cut a long one, never the reason.
                const std::string label =
                    std::string("HttpClient: ") + (job->post ? "POST" : "GET") + " failed (" + reason + "): ";
                logText(label, job->url);
            }
            // A copy: the handler may replace the request's own callback while it runs.
            const HttpRequest::Callback callback = job->request->getResponseCallback();
            if (callback)
                callback(this, &response);
        }
        job->request->release();
    }
}

void HttpClient::waitAndDispatch() {
    // In a page the main thread cannot block for the network: responses come between frames.
    if (impl_->transport->finishesWhileTheMainThreadWaits()) {
        std::unique_lock<std::mutex> lock(impl_->mutex);
        impl_->idle.wait(lock, [this] { return impl_->inFlight == 0; });
    }
    dispatchResponses();
}

std::size_t HttpClient::inFlight() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->inFlight;
}

void HttpClient::setLimits(const HttpLimits& limits) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->limits = limits;
}

const HttpLimits& HttpClient::getLimits() const {
    return impl_->limits;
}

void HttpClient::shutdown() {
    std::vector<std::unique_ptr<HttpJob>> dropped = impl_->transport->stop();
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        for (auto& job : impl_->finished)
            dropped.push_back(std::move(job));
        impl_->finished.clear();
        impl_->inFlight = 0;
    }
    // Handlers of unfinished requests do not run after the end; the requests are let go.
    for (auto& job : dropped)
        job->request->release();
}

} // namespace engine
