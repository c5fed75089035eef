#pragma once

#include "engine/http/HttpTransport.hpp"

namespace engine {

struct CurlLibrary;

// Gives the libcurl table the transport calls through; asked once, when the first request is sent.
using CurlOpener = const CurlLibrary& (*)();

// The desktop's transport over the table `openCurl` gives (makeHttpTransport gives it curlLibrary). Without
// libcurl every request fails with its reason, after one log line.
std::unique_ptr<HttpTransport> makeCurlTransport(HttpTransport::Finished finished, CurlOpener openCurl);

} // namespace engine
