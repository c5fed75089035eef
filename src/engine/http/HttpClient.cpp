#include "engine/http/HttpClient.hpp"

#include "engine/base/Log.hpp"
#include "engine/http/HttpTrace.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace engine {

namespace {

using SteadyClock = std::chrono::steady_clock;

// One transfer. The worker only reads the copies made at send time and writes the result fields; the request
// object itself (whose reference count is not thread-safe) is touched on the main thread only.
struct Job {
    HttpRequest* request = nullptr; // retained by send(), released after dispatch
    std::uint64_t sequence = 0;     // order of send()
    std::string url;
    bool post = false;
    std::string body;
    HttpLimits limits;
    SteadyClock::time_point sentAt;
    std::string origin; // scheme, host and port: the connection limit counts per origin

    CURL* easy = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::vector<char> received;
    bool overCap = false;
    // The stall watch: when the window began and how many response bytes had arrived then.
    SteadyClock::time_point windowStart;
    curl_off_t windowBytes = 0;
    bool stalled = false;
    // The framing of the response being received (reset at each status line, so only the last counts).
    struct Framing {
        int status = 0;
        bool transferEncoding = false;
        bool lengthSeen = false;
        bool lengthInvalid = false;
        curl_off_t length = 0;
    } framing;
    bool badLength = false;
    CURLcode code = CURLE_OK;
    long status = 0;
    long long ms = 0;
};

std::size_t onBodyBytes(char* data, std::size_t size, std::size_t count, void* user) {
    auto* job = static_cast<Job*>(user);
    const std::size_t bytes = size * count;
    const std::size_t room =
        job->limits.maxBodyBytes - std::min(job->received.size(), job->limits.maxBodyBytes);
    if (bytes > room) {
        // Keep what fits and abort: a body beyond the cap is never delivered as a success.
        job->received.insert(job->received.end(), data, data + room);
        job->overCap = true;
        return 0;
    }
    job->received.insert(job->received.end(), data, data + bytes);
    return bytes;
}

// Ends a transfer once fewer than lowSpeedBytesPerSecond x lowSpeedSeconds response bytes have arrived within
// lowSpeedSeconds. curl calls this at least about once a second, also while nothing arrives.
int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t) {
    auto* job = static_cast<Job*>(user);
    const auto now = SteadyClock::now();
    if (downloaded - job->windowBytes >= job->limits.lowSpeedBytesPerSecond * job->limits.lowSpeedSeconds) {
        job->windowBytes = downloaded;
        job->windowStart = now;
        return 0;
    }
    if (job->limits.lowSpeedSeconds > 0 &&
        now - job->windowStart >= std::chrono::seconds(job->limits.lowSpeedSeconds)) {
        job->stalled = true;
        return 1;
    }
    return 0;
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Reads one Content-Length value into the framing: a list of plain decimal numbers that all agree. Anything
// else (a sign, other characters, a number beyond the range, two different numbers) leaves the body's end
// unknowable.
void readContentLength(std::string_view value, Job::Framing& framing) {
    while (true) {
        const std::size_t comma = value.find(',');
        const std::string_view item = trimmed(value.substr(0, comma));
        curl_off_t number = 0;
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), number);
        if (item.empty() || item.front() == '-' || error != std::errc() || end != item.data() + item.size() ||
            (framing.lengthSeen && number != framing.length)) {
            framing.lengthInvalid = true;
            return;
        }
        framing.lengthSeen = true;
        framing.length = number;
        if (comma == std::string_view::npos)
            return;
        value.remove_prefix(comma + 1);
    }
}

// Watches each response head. A final response whose Content-Length cannot be read (and that is not sent
// with a transfer coding, which takes precedence) is refused before its body: curl would otherwise read such
// a body to the connection's end and report a cut body as complete.
std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
    auto* job = static_cast<Job*>(user);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (line.rfind("HTTP/", 0) == 0) {
        job->framing = {};
        const std::size_t space = line.find(' ');
        if (space != std::string_view::npos)
            std::from_chars(line.data() + space + 1, line.data() + line.size(), job->framing.status);
        return bytes;
    }
    if (trimmed(line).empty()) {
        const Job::Framing& framing = job->framing;
        if (framing.status >= 200 && framing.lengthInvalid && !framing.transferEncoding) {
            job->badLength = true;
            return 0; // ends the transfer
        }
        return bytes;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return bytes;
    const std::string_view name = trimmed(line.substr(0, colon));
    if (sameNameIgnoringCase(name, "Content-Length"))
        readContentLength(line.substr(colon + 1), job->framing);
    else if (sameNameIgnoringCase(name, "Transfer-Encoding"))
        job->framing.transferEncoding = true;
    return bytes;
}

// Scheme, host and port of a URL ("" when it does not parse).
std::string originOf(const std::string& url) {
    CURLU* parsed = curl_url();
    std::string origin;
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
        origin = std::string(scheme) + "://" + host + ":" + port;
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(parsed);
    return origin;
}

bool configure(Job& job) {
    CURL* easy = curl_easy_init();
    if (!easy)
        return false;
    job.easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &job);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, job.limits.maxRedirects);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, job.limits.connectTimeoutSeconds);
    job.windowStart = SteadyClock::now();
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &job);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, job.limits.totalTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBodyBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &job);
    if (job.post) {
        // Exactly the body bytes; an empty body is still a POST (with a zero length).
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, job.body.data());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    return true;
}

} // namespace

struct HttpClient::Impl {
    std::mutex mutex;
    std::condition_variable idle;
    std::thread worker;
    CURLM* multi = nullptr;
    bool stopping = false;
    std::deque<std::unique_ptr<Job>> queued;     // handed over, not yet seen by the worker
    std::vector<std::unique_ptr<Job>> finished;  // done, waiting for dispatchResponses
    std::vector<std::unique_ptr<Job>> abandoned; // not finished when the worker was stopped
    std::size_t inFlight = 0;
    std::uint64_t nextSequence = 0;
    HttpLimits limits;

    void startWorker();
    void stopWorker();
    void run();
    void complete(std::unique_ptr<Job> job);
};

void HttpClient::Impl::startWorker() {
    if (worker.joinable())
        return;
    multi = curl_multi_init();
    // Connections are kept and reused. The worker itself never runs more transfers per origin than this, so
    // curl never has to hold one back in a queue of its own (where its clocks would already run).
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(kConnectionsPerHost));
    // Idle connections kept for reuse (curl's default shrinks with the number of transfers running).
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(4 * kConnectionsPerHost));
    stopping = false;
    worker = std::thread([this] { run(); });
}

void HttpClient::Impl::stopWorker() {
    if (!worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        curl_multi_wakeup(multi);
    }
    worker.join();
    curl_multi_cleanup(multi);
    multi = nullptr;
}

void HttpClient::Impl::complete(std::unique_ptr<Job> job) {
    if (job->easy) {
        curl_easy_getinfo(job->easy, CURLINFO_RESPONSE_CODE, &job->status);
        curl_multi_remove_handle(multi, job->easy);
        curl_easy_cleanup(job->easy);
        job->easy = nullptr;
    }
    job->ms = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - job->sentAt).count();
    std::lock_guard<std::mutex> lock(mutex);
    finished.push_back(std::move(job));
    --inFlight;
    idle.notify_all();
}

void HttpClient::Impl::run() {
    // Requests wait here, in the order sent, only while their origin has all its transfers running; a
    // transfer's limits (connect, stall, total) count from the moment it is handed to curl.
    std::deque<std::unique_ptr<Job>> waiting;
    std::vector<std::unique_ptr<Job>> active;
    std::map<std::string, int> running; // transfers per origin
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                break;
            while (!queued.empty()) {
                waiting.push_back(std::move(queued.front()));
                queued.pop_front();
            }
        }
        for (auto it = waiting.begin(); it != waiting.end();) {
            const auto slots = running.find((*it)->origin);
            if (slots != running.end() && slots->second >= kConnectionsPerHost) {
                ++it;
                continue;
            }
            std::unique_ptr<Job> starting = std::move(*it);
            it = waiting.erase(it);
            if (!configure(*starting)) {
                starting->code = CURLE_FAILED_INIT;
                std::snprintf(starting->errorBuffer, sizeof starting->errorBuffer,
                              "cannot create a transfer");
                complete(std::move(starting));
                continue;
            }
            ++running[starting->origin];
            curl_multi_add_handle(multi, starting->easy);
            active.push_back(std::move(starting));
        }
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        bool slotFreed = false;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            for (auto it = active.begin(); it != active.end(); ++it) {
                if ((*it)->easy != message->easy_handle)
                    continue;
                std::unique_ptr<Job> job = std::move(*it);
                active.erase(it);
                job->code = message->data.result;
                if (--running[job->origin] == 0)
                    running.erase(job->origin);
                slotFreed = true;
                complete(std::move(job));
                break;
            }
        }
        // A request waiting for the slot just freed starts at once; otherwise sleep until a socket is
        // ready, a curl timer is due, or send()/stopWorker() wakes the worker.
        if (!(slotFreed && !waiting.empty()))
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& job : active) {
        curl_multi_remove_handle(multi, job->easy);
        curl_easy_cleanup(job->easy);
        job->easy = nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& job : active)
        abandoned.push_back(std::move(job));
    for (auto& job : waiting)
        abandoned.push_back(std::move(job));
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

HttpClient::~HttpClient() {
    // At the program's end only the thread is stopped; requests still held are left to the process exit,
    // since their destructors may reach objects that are already gone.
    impl_->stopWorker();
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
    auto job = std::make_unique<Job>();
    job->request = request;
    job->url = request->getUrl();
    job->post = request->getRequestType() == HttpRequest::Type::POST;
    if (job->post)
        job->body.assign(request->getRequestData().begin(), request->getRequestData().end());
    job->sentAt = SteadyClock::now();
    job->origin = originOf(job->url);
    request->retain();
    traceHttpSent(job->post, job->url, job->body);

    impl_->startWorker();
    std::lock_guard<std::mutex> lock(impl_->mutex);
    job->limits = impl_->limits;
    job->sequence = impl_->nextSequence++;
    impl_->queued.push_back(std::move(job));
    ++impl_->inFlight;
    curl_multi_wakeup(impl_->multi);
}

void HttpClient::dispatchResponses() {
    std::vector<std::unique_ptr<Job>> done;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        done.swap(impl_->finished);
    }
    // Handlers run in the order the requests were sent, not the order the network finished them, so a
    // headless run that waits for every transfer always delivers them alike.
    std::sort(done.begin(), done.end(),
              [](const auto& a, const auto& b) { return a->sequence < b->sequence; });
    for (auto& job : done) {
        auto* response = new HttpResponse(job->request);
        const bool ok = job->code == CURLE_OK && job->status >= 200 && job->status < 300;
        response->setSucceed(ok);
        response->setResponseCode(job->status);
        response->responseData() = std::move(job->received);
        if (job->badLength)
            response->setErrorBuffer("response with an unreadable Content-Length");
        else if (job->overCap)
            response->setErrorBuffer(bodyTooLargeText(job->limits.maxBodyBytes));
        else if (job->stalled)
            response->setErrorBuffer(
                stalledText(job->limits.lowSpeedBytesPerSecond, job->limits.lowSpeedSeconds));
        else if (job->code != CURLE_OK)
            response->setErrorBuffer(job->errorBuffer[0] ? job->errorBuffer : curl_easy_strerror(job->code));
        else if (!ok)
            response->setErrorBuffer("HTTP status " + std::to_string(job->status));
        traceHttpDone(job->url, ok, job->status, response->getResponseData().size(), job->ms);
        // A copy: the handler may replace the request's own callback while it runs.
        const HttpRequest::Callback callback = job->request->getResponseCallback();
        if (callback)
            callback(this, response);
        response->release();
        job->request->release();
    }
}

void HttpClient::waitAndDispatch() {
    {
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
    impl_->stopWorker();
    std::vector<std::unique_ptr<Job>> dropped;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        for (auto& job : impl_->queued)
            dropped.push_back(std::move(job));
        for (auto& job : impl_->finished)
            dropped.push_back(std::move(job));
        for (auto& job : impl_->abandoned)
            dropped.push_back(std::move(job));
        impl_->queued.clear();
        impl_->finished.clear();
        impl_->abandoned.clear();
        impl_->inFlight = 0;
    }
    // Handlers of unfinished requests do not run after the end; the requests are let go.
    for (auto& job : dropped)
        job->request->release();
}

} // namespace engine
