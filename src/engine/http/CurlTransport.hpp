#pragma once

#include "engine/http/HttpTransport.hpp"

namespace engine {

struct CurlLibrary;

// Gives the libcurl table the transport calls through; asked by the transport's worker thread when it starts
// (with the first request sent).
using CurlOpener = const CurlLibrary& (*)();

// The desktop's transport over the table `openCurl` gives (makeHttpTransport gives it curlLibrary). Without
// libcurl every request fails with its reason (handed back from any thread, as every job), and watch() logs
// that once.
std::unique_ptr<HttpTransport> makeCurlTransport(HttpTransport::Finished finished, CurlOpener openCurl);

} // namespace engine
