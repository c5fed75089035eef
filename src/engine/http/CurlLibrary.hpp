#pragma once

#include <curl/curl.h>

#include <string>

namespace engine {

// The libcurl functions the curl transport calls: the one list of their names.
#define HABIT_CURL_FUNCTIONS(X)                                                                              \
    X(curl_global_init)                                                                                      \
    X(curl_easy_init)                                                                                        \
    X(curl_easy_setopt)                                                                                      \
    X(curl_easy_getinfo)                                                                                     \
    X(curl_easy_cleanup)                                                                                     \
    X(curl_easy_strerror)                                                                                    \
    X(curl_slist_append)                                                                                     \
    X(curl_slist_free_all)                                                                                   \
    X(curl_url)                                                                                              \
    X(curl_url_set)                                                                                          \
    X(curl_url_get)                                                                                          \
    X(curl_url_cleanup)                                                                                      \
    X(curl_free)                                                                                             \
    X(curl_multi_init)                                                                                       \
    X(curl_multi_setopt)                                                                                     \
    X(curl_multi_add_handle)                                                                                 \
    X(curl_multi_remove_handle)                                                                              \
    X(curl_multi_perform)                                                                                    \
    X(curl_multi_info_read)                                                                                  \
    X(curl_multi_poll)                                                                                       \
    X(curl_multi_wakeup)                                                                                     \
    X(curl_multi_cleanup)

// libcurl as the transport reaches it. The shared library is opened when the first request is sent, not
// when the program loads: with its TLS, authentication and protocol libraries it was about a third of the
// program's loading, which the window's first frame waited for and which no request is made before.
struct CurlLibrary {
    // Each entry is typed as the function it names (curl_easy_init: decltype(&::curl_easy_init)).
#define HABIT_CURL_ENTRY(name) decltype(&::name) name = nullptr;
    HABIT_CURL_FUNCTIONS(HABIT_CURL_ENTRY)
#undef HABIT_CURL_ENTRY

    // Empty when every entry is filled; else what is missing (the library or a function, named).
    std::string problem;
    bool loaded() const {
        return problem.empty();
    }
};

// The shared library the transport opens.
inline constexpr const char* kCurlSoname = "libcurl.so.4";

// Fills a table from the shared library `soname` (a RuntimeLibrary: opened once, never closed). Every
// entry, or none with `problem` set.
CurlLibrary loadCurlLibrary(const char* soname);

// The process's table, filled from kCurlSoname the first time it is asked for (on any thread, once).
const CurlLibrary& curlLibrary();

} // namespace engine
