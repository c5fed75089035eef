// The desktop's transport: libcurl's multi interface on a worker thread, the client's limits checked in
// curl's callbacks. Per origin, up to kConnectionsPerHost transfers of the main lane and, besides them,
// kBackgroundConnectionsPerHost of the background lane run at once over kept-alive connections. libcurl
// itself is opened by the worker when the first request is sent (CurlLibrary); every call goes through its
// table.
#include "engine/http/CurlTransport.hpp"

#include "engine/base/Log.hpp"
#include "engine/http/CurlLibrary.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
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

// The transfers that may run at once per origin in a lane.
int transfersPerOrigin(HttpRequest::Lane lane) {
    return lane == HttpRequest::Lane::Background ? HttpClient::kBackgroundConnectionsPerHost
                                                 : HttpClient::kConnectionsPerHost;
}
constexpr int kConnectionsPerOrigin =
    HttpClient::kConnectionsPerHost + HttpClient::kBackgroundConnectionsPerHost;

// One job as curl runs it. The worker alone touches it between start() and the job's hand-back.
struct Transfer {
    std::unique_ptr<HttpJob> job;
    HttpLimits limits;  // the job's own, copied so curl's callbacks need not reach through it
    std::string origin; // scheme, host and port: the connection limits count per origin and lane

    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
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
};

std::size_t onBodyBytes(char* data, std::size_t size, std::size_t count, void* user) {
    auto* job = static_cast<Transfer*>(user);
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
    auto* job = static_cast<Transfer*>(user);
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
void readContentLength(std::string_view value, Transfer::Framing& framing) {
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
    auto* job = static_cast<Transfer*>(user);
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
        const Transfer::Framing& framing = job->framing;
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
std::string originOf(const CurlLibrary& curl, const std::string& url) {
    CURLU* parsed = curl.curl_url();
    std::string origin;
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    if (parsed && curl.curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl.curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl.curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl.curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
        origin = std::string(scheme) + "://" + host + ":" + port;
    curl.curl_free(scheme);
    curl.curl_free(host);
    curl.curl_free(port);
    curl.curl_url_cleanup(parsed);
    return origin;
}

bool configure(const CurlLibrary& curl, Transfer& job) {
    CURL* easy = curl.curl_easy_init();
    if (!easy)
        return false;
    job.easy = easy;
    curl.curl_easy_setopt(easy, CURLOPT_URL, job.job->url.c_str());
    curl.curl_easy_setopt(easy, CURLOPT_PRIVATE, &job);
    curl.curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job.errorBuffer);
    curl.curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl.curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl.curl_easy_setopt(easy, CURLOPT_MAXREDIRS, job.limits.maxRedirects);
    curl.curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, job.limits.connectTimeoutSeconds);
    job.windowStart = SteadyClock::now();
    curl.curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl.curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl.curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &job);
    curl.curl_easy_setopt(easy, CURLOPT_TIMEOUT, job.limits.totalTimeoutSeconds);
    curl.curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBodyBytes);
    curl.curl_easy_setopt(easy, CURLOPT_WRITEDATA, &job);
    curl.curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl.curl_easy_setopt(easy, CURLOPT_HEADERDATA, &job);
    for (const std::string& header : job.job->headers)
        job.headers = curl.curl_slist_append(job.headers, header.c_str());
    if (job.headers)
        curl.curl_easy_setopt(easy, CURLOPT_HTTPHEADER, job.headers);
    if (job.job->post) {
        // Exactly the body bytes; an empty body is still a POST (with a zero length).
        curl.curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl.curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                              static_cast<curl_off_t>(job.job->body.size()));
        curl.curl_easy_setopt(easy, CURLOPT_POSTFIELDS, job.job->body.data());
    } else {
        curl.curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    return true;
}

// Why curl ended a transfer, in a few words a publisher can act on; curl's own text for anything rarer.
std::string failureReason(const CurlLibrary& curl, const Transfer& transfer) {
    long osError = 0;
    curl.curl_easy_getinfo(transfer.easy, CURLINFO_OS_ERRNO, &osError);
    curl_off_t connectMicros = 0, totalMicros = 0;
    curl.curl_easy_getinfo(transfer.easy, CURLINFO_CONNECT_TIME_T, &connectMicros);
    curl.curl_easy_getinfo(transfer.easy, CURLINFO_TOTAL_TIME_T, &totalMicros);
    switch (transfer.code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "host not found";
    case CURLE_COULDNT_CONNECT:
        if (osError == ECONNREFUSED)
            return "connect refused";
        if (osError == ENETUNREACH || osError == EHOSTUNREACH)
            return "host unreachable";
        return "cannot connect";
    case CURLE_OPERATION_TIMEDOUT:
        if (connectMicros == 0 && totalMicros < transfer.limits.totalTimeoutSeconds * 1000000)
            return "connect timed out after " + std::to_string(transfer.limits.connectTimeoutSeconds) + " s";
        return "timed out after " + std::to_string(transfer.limits.totalTimeoutSeconds) + " s";
    case CURLE_TOO_MANY_REDIRECTS:
        return "more than " + std::to_string(transfer.limits.maxRedirects) + " redirects";
    case CURLE_UNSUPPORTED_PROTOCOL: {
        // Either the address (perhaps one redirected to) is not http or https, or the server at an http
        // address did not speak HTTP (curl takes an answer without a status line for HTTP/0.9 and refuses
        // it).
        char* at = nullptr;
        curl.curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &at);
        const std::string_view url = at ? at : "";
        const bool http = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
        return http ? "not an HTTP answer" : "not an http or https address";
    }
    case CURLE_URL_MALFORMAT:
        return "malformed address";
    case CURLE_GOT_NOTHING:
        return "connection closed without an answer";
    case CURLE_PARTIAL_FILE:
        return "body cut short";
    case CURLE_SEND_ERROR:
        return "connection lost while sending";
    case CURLE_RECV_ERROR:
        return "connection lost while receiving";
    case CURLE_WEIRD_SERVER_REPLY:
        return "malformed HTTP answer";
    default:
        return transfer.errorBuffer[0] ? transfer.errorBuffer : curl.curl_easy_strerror(transfer.code);
    }
}

class CurlTransport final : public HttpTransport {
public:
    CurlTransport(Finished finished, CurlOpener openCurl)
        : finished_(std::move(finished)), openCurl_(openCurl) {}
    ~CurlTransport() override { stopWorker(); }

    void start(std::unique_ptr<HttpJob> job) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!problem_.empty()) {
            const std::string problem = problem_;
            lock.unlock();
            failWithoutCurl(std::move(job), problem);
            return;
        }
        auto transfer = std::make_unique<Transfer>();
        transfer->limits = job->limits;
        transfer->job = std::move(job);
        queued_.push_back(std::move(transfer));
        if (multi_)
            curl_->curl_multi_wakeup(multi_);
        if (!worker_.joinable()) {
            stopping_ = false;
            worker_ = std::thread([this] { run(); });
        }
    }

    void watch() override {
        std::string problem;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (problem_.empty() || problemLogged_)
                return;
            problemLogged_ = true;
            problem = problem_;
        }
        log("CurlTransport: cannot open the HTTP library, every request fails: %s", problem.c_str());
    }

    std::vector<std::unique_ptr<HttpJob>> stop() override {
        stopWorker();
        std::vector<std::unique_ptr<HttpJob>> unfinished;
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& transfer : queued_)
            unfinished.push_back(std::move(transfer->job));
        for (auto& transfer : abandoned_)
            unfinished.push_back(std::move(transfer->job));
        queued_.clear();
        abandoned_.clear();
        return unfinished;
    }

    bool finishesWhileTheMainThreadWaits() const override { return true; }

private:
    bool openCurl();
    void failWithoutCurl(std::unique_ptr<HttpJob> job, const std::string& problem);
    void stopWorker();
    void run();
    void complete(std::unique_ptr<Transfer> transfer);

    Finished finished_;
    CurlOpener openCurl_;
    std::mutex mutex_;
    std::thread worker_;
    // Set by the worker when it has opened libcurl (curl_ and multi_), or could not (problem_).
    const CurlLibrary* curl_ = nullptr;
    CURLM* multi_ = nullptr;
    std::string problem_;
    bool problemLogged_ = false;
    bool stopping_ = false;
    std::deque<std::unique_ptr<Transfer>> queued_;     // handed over, not yet seen by the worker
    std::vector<std::unique_ptr<Transfer>> abandoned_; // not finished when the worker was stopped
};

// Worker, before its first transfer: opens libcurl and the multi handle, so the frame that sends the first
// request does not wait for the library to load. Without them the jobs queued, and every one sent later,
// fail with the reason (logged once, by watch() on the main thread).
bool CurlTransport::openCurl() {
    const CurlLibrary& curl = openCurl_();
    CURLM* multi = nullptr;
    if (curl.loaded()) {
        curl.curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl.curl_multi_init();
    }
    if (multi) {
        // Connections are kept and reused. The worker itself never runs more transfers per origin than both
        // lanes together, so curl never has to hold one back in a queue of its own (where its clocks would
        // already run).
        curl.curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                               static_cast<long>(kConnectionsPerOrigin));
        // Idle connections kept for reuse (curl's default shrinks with the number of transfers running).
        curl.curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(4 * kConnectionsPerOrigin));
    }
    std::deque<std::unique_ptr<Transfer>> unsent;
    std::string problem;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        curl_ = &curl;
        multi_ = multi;
        if (multi)
            return true;
        problem_ = curl.loaded() ? "cannot create a transfer" : curl.problem;
        problem = problem_;
        unsent.swap(queued_);
    }
    for (auto& transfer : unsent)
        failWithoutCurl(std::move(transfer->job), problem);
    return false;
}

// Hands a job back failed, as any transfer that cannot be made: the caller's failure path (the network
// notice).
void CurlTransport::failWithoutCurl(std::unique_ptr<HttpJob> job, const std::string& problem) {
    job->error = "no HTTP library (" + problem + ")";
    finished_(std::move(job));
}

void CurlTransport::stopWorker() {
    if (!worker_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        if (multi_)
            curl_->curl_multi_wakeup(multi_);
    }
    worker_.join();
    if (multi_)
        curl_->curl_multi_cleanup(multi_);
    multi_ = nullptr;
}

// Writes the transfer's outcome into its job and hands the job back.
void CurlTransport::complete(std::unique_ptr<Transfer> transfer) {
    HttpJob& job = *transfer->job;
    if (transfer->easy) {
        curl_->curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &job.status);
        if (transfer->code != CURLE_OK)
            job.error = failureReason(*curl_, *transfer);
        curl_->curl_multi_remove_handle(multi_, transfer->easy);
        curl_->curl_easy_cleanup(transfer->easy);
        transfer->easy = nullptr;
    } else if (transfer->code != CURLE_OK) {
        job.error = transfer->errorBuffer;
    }
    curl_->curl_slist_free_all(transfer->headers);
    transfer->headers = nullptr;
    job.received = std::move(transfer->received);
    if (transfer->badLength)
        job.limit = HttpJob::Limit::UnreadableLength;
    else if (transfer->overCap)
        job.limit = HttpJob::Limit::BodyTooLarge;
    else if (transfer->stalled)
        job.limit = HttpJob::Limit::Stalled;
    finished_(std::move(transfer->job));
}

void CurlTransport::run() {
    if (!openCurl())
        return;
    // Requests wait here, in the order sent, only while their origin has all the transfers of their lane
    // running; a transfer's limits (connect, stall, total) count from the moment it is handed to curl.
    std::deque<std::unique_ptr<Transfer>> waiting;
    std::vector<std::unique_ptr<Transfer>> active;
    std::map<std::pair<std::string, HttpRequest::Lane>, int> running; // transfers per origin and lane
    const auto slotOf = [](const Transfer& transfer) {
        return std::make_pair(transfer.origin, transfer.job->lane);
    };
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                break;
            while (!queued_.empty()) {
                queued_.front()->origin = originOf(*curl_, queued_.front()->job->url);
                waiting.push_back(std::move(queued_.front()));
                queued_.pop_front();
            }
        }
        for (auto it = waiting.begin(); it != waiting.end();) {
            const auto slots = running.find(slotOf(**it));
            if (slots != running.end() && slots->second >= transfersPerOrigin((*it)->job->lane)) {
                ++it;
                continue;
            }
            std::unique_ptr<Transfer> starting = std::move(*it);
            it = waiting.erase(it);
            if (!configure(*curl_, *starting)) {
                starting->code = CURLE_FAILED_INIT;
                std::snprintf(starting->errorBuffer, sizeof starting->errorBuffer,
                              "cannot create a transfer");
                complete(std::move(starting));
                continue;
            }
            ++running[slotOf(*starting)];
            curl_->curl_multi_add_handle(multi_, starting->easy);
            active.push_back(std::move(starting));
        }
        int stillRunning = 0;
        curl_->curl_multi_perform(multi_, &stillRunning);
        bool slotFreed = false;
        int left = 0;
        while (CURLMsg* message = curl_->curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            for (auto it = active.begin(); it != active.end(); ++it) {
                if ((*it)->easy != message->easy_handle)
                    continue;
                std::unique_ptr<Transfer> transfer = std::move(*it);
                active.erase(it);
                transfer->code = message->data.result;
                if (--running[slotOf(*transfer)] == 0)
                    running.erase(slotOf(*transfer));
                slotFreed = true;
                complete(std::move(transfer));
                break;
            }
        }
        // A request waiting for the slot just freed starts at once; otherwise sleep until a socket is
        // ready, a curl timer is due, or start()/stopWorker() wakes the worker.
        if (!(slotFreed && !waiting.empty()))
            curl_->curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    for (auto& transfer : active) {
        curl_->curl_multi_remove_handle(multi_, transfer->easy);
        curl_->curl_easy_cleanup(transfer->easy);
        transfer->easy = nullptr;
        curl_->curl_slist_free_all(transfer->headers);
        transfer->headers = nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& transfer : active)
        abandoned_.push_back(std::move(transfer));
    for (auto& transfer : waiting)
        abandoned_.push_back(std::move(transfer));
}

} // namespace

std::unique_ptr<HttpTransport> makeCurlTransport(HttpTransport::Finished finished, CurlOpener openCurl) {
    return std::make_unique<CurlTransport>(std::move(finished), openCurl);
}

std::unique_ptr<HttpTransport> makeHttpTransport(HttpTransport::Finished finished) {
    return makeCurlTransport(std::move(finished), &curlLibrary);
}

} // namespace engine
