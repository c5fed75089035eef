/*
 * Expands the header's list of curl names into one symbol lookup per table entry.
 */
#include "engine/http/CurlLibrary.hpp"

#include "engine/base/RuntimeLibrary.hpp"

namespace engine {

CurlLibrary loadCurlLibrary(const char* soname) {
    return loadFunctionTable<CurlLibrary>(soname, [](CurlLibrary& curl, RuntimeLibrary& library) {
#define HABIT_CURL_FOUND(name) library.find(curl.name, #name);
        HABIT_CURL_FUNCTIONS(HABIT_CURL_FOUND)
#undef HABIT_CURL_FOUND
    });
}

const CurlLibrary& curlLibrary() {
    // A failed load is kept too, so later calls return its problem without retrying.
    static const CurlLibrary library = loadCurlLibrary(kCurlSoname);
    return library;
}

} // namespace engine
