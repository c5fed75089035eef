#include "sample-service/WebFiles.hpp"

#include "engine/base/RegularFile.hpp"

#include <httplib.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The page's largest file (the game's data) stays well below this.
constexpr std::size_t kMaxPageFileBytes = 64 * 1024 * 1024;

struct TypeOf {
    const char* extension;
    const char* type;
    bool precompressed; // served from <file>.br / <file>.gz (the library does not compress these types)
};

const TypeOf kTypes[] = {
    {".html", "text/html; charset=utf-8", false},
    // The server library compresses text/* itself on every request (brotli at its slowest level: a
    // second of CPU for the program's script on a busy machine) and would compress a precompressed body
    // again; under this type, which browsers take as well, it leaves the build's .br / .gz alone.
    {".js", "application/javascript; charset=utf-8", true},
    {".css", "text/css; charset=utf-8", false},
    {".wasm", "application/wasm", true},
    {".data", "application/octet-stream", true},
    {".webmanifest", "application/manifest+json", false},
    {".json", "application/json", false},
    {".png", "image/png", false},
    {".ico", "image/x-icon", false},
    {".svg", "image/svg+xml", false},
    {".txt", "text/plain; charset=utf-8", false},
};

const TypeOf* typeOf(const std::string& name) {
    for (const TypeOf& entry : kTypes) {
        const std::size_t length = std::strlen(entry.extension);
        if (name.size() > length && name.compare(name.size() - length, length, entry.extension) == 0)
            return &entry;
    }
    return nullptr;
}

bool accepts(const httplib::Request& request, const char* encoding) {
    // Enough for browsers, which list the encodings they take ("gzip, deflate, br"); q=0 is not used by them.
    const std::string accepted = request.get_header_value("Accept-Encoding");
    return accepted.find(encoding) != std::string::npos;
}

void serve(const std::string& dir, const std::string& name, const httplib::Request& request,
           httplib::Response& response) {
    if (name.find("..") != std::string::npos) {
        response.status = 404;
        return;
    }
    const std::string path = dir + "/" + name;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        response.status = 404;
        response.set_content("not found\n", "text/plain");
        return;
    }
    char tag[64];
    std::snprintf(tag, sizeof tag, "W/\"%llx-%llx\"", static_cast<unsigned long long>(info.st_size),
                  static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1000000000ull +
                      static_cast<unsigned long long>(info.st_mtim.tv_nsec));
    const TypeOf* type = typeOf(name);
    response.set_header("ETag", tag);
    response.set_header("Cache-Control",
                        WebFiles::isContentNamed(name) ? "public, max-age=31536000, immutable" : "no-cache");
    if (type && type->precompressed)
        response.set_header("Vary", "Accept-Encoding");
    if (request.get_header_value("If-None-Match") == tag) {
        response.status = 304;
        return;
    }

    std::string file = path;
    if (type && type->precompressed) {
        struct stat packed {};
        for (const char* encoding : {"br", "gzip"}) {
            const std::string candidate = path + (std::strcmp(encoding, "br") == 0 ? ".br" : ".gz");
            if (accepts(request, encoding) && ::stat(candidate.c_str(), &packed) == 0 &&
                S_ISREG(packed.st_mode)) {
                file = candidate;
                response.set_header("Content-Encoding", encoding);
                break;
            }
        }
    }
    const engine::FileRead read = engine::readRegularFile(file, kMaxPageFileBytes);
    if (!read.ok()) {
        std::fprintf(stderr, "sample-service: %s %s\n", file.c_str(), read.reason().c_str());
        response.status = 404;
        response.headers.erase("Content-Encoding");
        response.set_content("not found\n", "text/plain");
        return;
    }
    response.set_content(std::string(read.bytes.begin(), read.bytes.end()),
                         type ? type->type : "application/octet-stream");
}

} // namespace

namespace WebFiles {

const char* contentType(const std::string& name) {
    const TypeOf* type = typeOf(name);
    return type ? type->type : "application/octet-stream";
}

bool isContentNamed(const std::string& name) {
    // stem.<12 hex>.ext, with a stem of at least one character
    const std::size_t last = name.rfind('.');
    if (last == std::string::npos || last < 14 || name[last - 13] != '.')
        return false;
    for (std::size_t i = last - 12; i < last; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

void install(httplib::Server& server, const std::string& dir) {
    server.Get("/", [dir](const httplib::Request& request, httplib::Response& response) {
        serve(dir, "index.html", request, response);
    });
    // Plain names of the folder itself: no '/', no leading '.'.
    server.Get(R"(/([A-Za-z0-9_-][A-Za-z0-9._-]{0,127}))",
               [dir](const httplib::Request& request, httplib::Response& response) {
                   serve(dir, request.matches[1], request, response);
               });
}

} // namespace WebFiles
