#pragma once

#include "engine/http/HttpClient.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// One request as the client holds it from send() to its handler. A transport reads only the copies made at
// send time and writes the outcome; the request object (whose reference count is not thread-safe) is
// touched by the client on the main thread only.
struct HttpJob {
    HttpRequest* request = nullptr; // retained by send(), released after dispatch
    std::uint64_t sequence = 0;     // order of send()
    std::string url;
    bool post = false;
    std::string body;
    HttpRequest::Lane lane = HttpRequest::Lane::Main;
    std::vector<std::string> headers; // "Name: value" lines, each checked to be one line
    HttpLimits limits;
    std::chrono::steady_clock::time_point sentAt;

    // The outcome, written by the transport before it hands the job back.
    enum class Limit { None, UnreadableLength, BodyTooLarge, Stalled }; // the client's limit that ended it
    Limit limit = Limit::None;
    long status = 0;
    std::vector<char> received;
    std::string error; // why the transfer failed, in a few words ("" when it completed)
    long long ms = 0;  // set by the client when the job comes back
};

// Moves bytes for the client: curl on a worker thread on the desktop, the browser's fetch in a page. The
// client owns the jobs, their order and their handlers; a transport runs each job it is given and hands it
// back through `Finished` exactly once (from any thread), or returns it from stop().
class HttpTransport {
public:
    using Finished = std::function<void(std::unique_ptr<HttpJob> job)>;

    virtual ~HttpTransport() = default;
    virtual void start(std::unique_ptr<HttpJob> job) = 0;
    // Main thread, before each delivery: watches the limits the transport cannot have checked on its own.
    virtual void watch() {}
    // Ends every transfer; the jobs not yet finished come back here instead (their handlers never run).
    virtual std::vector<std::unique_ptr<HttpJob>> stop() = 0;
    // Whether the main thread may block until a job finishes (not in a page, whose transfers need it free).
    virtual bool finishesWhileTheMainThreadWaits() const = 0;
};

// The build's transport (CurlTransport.cpp on the desktop, fetch/FetchTransport.cpp in the browser).
std::unique_ptr<HttpTransport> makeHttpTransport(HttpTransport::Finished finished);

} // namespace engine
