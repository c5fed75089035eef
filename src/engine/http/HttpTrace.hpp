#pragma once

#include <cstddef>
#include <string>

namespace engine {

// The trace lines of every request, written alike by each transport (curl on the desktop, fetch in the
// browser): `http` when a request is handed to the client, `http_done` when its handler runs.
void traceHttpSent(bool post, const std::string& url, const std::string& body);
// `error` (why it failed, in a few words) is traced for a failure only.
void traceHttpDone(const std::string& url, bool ok, long status, std::size_t bytes, long long ms,
                   const std::string& error);

} // namespace engine
