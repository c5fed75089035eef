#pragma once

#include "engine/http/HttpRequest.hpp"

#include <memory>

namespace engine {

// Limits of every transfer (the defaults suit a phone on a weak network).
struct HttpLimits {
    long connectTimeoutSeconds = 10;
    // Fewer response bytes than this per second, over `lowSpeedSeconds`, end a transfer. Only bytes that
    // arrive count (curl's own speed check also counts the request's upload, which hides a silent server).
    long lowSpeedBytesPerSecond = 1;
    long lowSpeedSeconds = 10;
    long totalTimeoutSeconds = 30;
    long maxRedirects = 5;
    std::size_t maxBodyBytes = 16 * 1024 * 1024;
};

// Sends requests over the build's transport (HttpTransport: libcurl on a worker thread on the desktop, the
// browser's fetch in a page); every response handler runs on the main thread inside the frame loop
// (`dispatchResponses`), in the order the requests were sent. Headless, the frame loop waits for
// requests in flight before it advances the clock, so a response arrives in a fixed frame. Traced: `http` at
// send, `http_done` at delivery.
//
// Requests are independent: per origin (scheme, host, port), up to kConnectionsPerHost transfers of the main
// lane and, beside them, kBackgroundConnectionsPerHost of the background lane run at once over kept-alive
// connections; a request beyond its lane's share waits, unsent and with no clock running, for the first free
// one of its lane. So requests nobody waits for (reports) never hold one that someone does (the start-up
// request, a picture). A transfer's limits count from its own start, so a slow answer never fails another
// request; every request is sent (unless the client is shut down first). A failed request is traced with
// its reason (`error`) and logged once with its URL.
class HttpClient {
public:
    // Main-lane transfers at once, and so connections, per origin (as browsers do).
    static constexpr int kConnectionsPerHost = 6;
    // Background-lane transfers at once per origin: in a browser, whose six connections per origin both lanes
    // share, this leaves two to the main lane.
    static constexpr int kBackgroundConnectionsPerHost = 4;

    static HttpClient& shared();
    void send(HttpRequest* request);
    // Runs the handlers of finished requests (main thread).
    void dispatchResponses();
    // Blocks until no request is in flight (headless determinism), then dispatches.
    void waitAndDispatch();
    std::size_t inFlight() const;
    void setLimits(const HttpLimits& limits);
    const HttpLimits& getLimits() const;
    // Ends every transfer; handlers of unfinished requests never run (the program's end).
    void shutdown();

    struct Impl;

private:
    HttpClient();
    ~HttpClient();
    std::unique_ptr<Impl> impl_;
};

} // namespace engine
