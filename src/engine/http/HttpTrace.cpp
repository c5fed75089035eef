#include "engine/http/HttpTrace.hpp"

#include "engine/base/Trace.hpp"

namespace engine {

void traceHttpSent(bool post, const std::string& url, const std::string& body) {
    trace(TraceEvent("http").str("method", post ? "POST" : "GET").str("url", url).str("body", body));
}

void traceHttpDone(const std::string& url, bool ok, long status, std::size_t bytes, long long ms,
                   const std::string& error) {
    TraceEvent event("http_done");
    event.str("url", url)
        .boolean("ok", ok)
        .integer("status", status)
        .integer("bytes", static_cast<long long>(bytes))
        .integer("ms", ms);
    // Only a failure has a reason: the line of a success stays as it always was.
    if (!ok)
        event.str("error", error);
    trace(event);
}

} // namespace engine
