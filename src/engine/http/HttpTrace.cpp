/*
 * Builds the trace events for a request's sending and delivery, and the messages for two of the
 * client's limits, which reach the handler through the response's error buffer.
 */
#include "engine/http/HttpTrace.hpp"

#include "engine/base/Trace.hpp"

namespace engine {

void traceHttpSent(bool post, const std::string& url, const std::string& body) {
    trace(TraceEvent("http").str("method", post ? "POST" : "GET").str("url", url).str("body", body));
}

void traceHttpDone(const std::string& url, bool ok, long status, std::size_t bytes, long long ms) {
    trace(TraceEvent("http_done")
              .str("url", url)
              .boolean("ok", ok)
              .integer("status", status)
              .integer("bytes", static_cast<long long>(bytes))
              .integer("ms", ms));
}

std::string bodyTooLargeText(std::size_t maxBodyBytes) {
    return "response body larger than " + std::to_string(maxBodyBytes) + " bytes";
}

// The default limits, 1 and 10, give "fewer than 1 bytes/s arrived for 10 s".
std::string stalledText(long lowSpeedBytesPerSecond, long lowSpeedSeconds) {
    return "fewer than " + std::to_string(lowSpeedBytesPerSecond) + " bytes/s arrived for " +
           std::to_string(lowSpeedSeconds) + " s";
}

} // namespace engine
