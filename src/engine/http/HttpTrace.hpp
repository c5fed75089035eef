#pragma once

#include <cstddef>
#include <string>

namespace engine {

// The trace lines of every request, written alike by each transport (curl on the desktop, fetch in the
// browser): `http` when a request is handed to the client, `http_done` when its handler runs.
void traceHttpSent(bool post, const std::string& url, const std::string& body);
void traceHttpDone(const std::string& url, bool ok, long status, std::size_t bytes, long long ms);

// The error text of a transfer ended by the client's own limits.
std::string bodyTooLargeText(std::size_t maxBodyBytes);
std::string stalledText(long lowSpeedBytesPerSecond, long lowSpeedSeconds);

} // namespace engine
