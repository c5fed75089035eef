#pragma once

#include <string>

namespace httplib {
class Server;
}

// Serves a built web page's folder (flat: index.html, the content-named program files, the manifest, icons,
// the service worker) the way a deployment should:
// - each file with its type (application/wasm, application/javascript, ...);
// - the program, its data and scripts (.wasm, .data, .js) from the build's precompressed siblings
//   (<file>.br, <file>.gz) when the browser takes that encoding; other text is compressed by the server
//   library itself;
// - files whose name carries a content hash ("habitgame.0123456789ab.wasm") as immutable for a year,
//   everything else (index.html, sw.js) as "no-cache", always revalidated;
// - a weak ETag (size and modification time), so a revisit gets "304 Not Modified" for what did not change.
// Only plain names of the folder itself are served; anything else is 404.
namespace WebFiles {

void install(httplib::Server& server, const std::string& dir);

// The type sent for a file name (by its extension); "application/octet-stream" when unknown.
const char* contentType(const std::string& name);
// True for a name with a content hash: ".<12 hex digits>." before its extension.
bool isContentNamed(const std::string& name);

} // namespace WebFiles
