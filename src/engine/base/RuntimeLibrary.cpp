#include "engine/base/RuntimeLibrary.hpp"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

namespace engine {

#ifdef __EMSCRIPTEN__

// The browser build links its libraries in and opens none.
RuntimeLibrary::RuntimeLibrary(const char* soname) : soname_(soname), problem_("no shared libraries here") {}

void* RuntimeLibrary::find(const char*) {
    return nullptr;
}

#else

RuntimeLibrary::RuntimeLibrary(const char* soname) : soname_(soname) {
    // Never closed: a library once opened stays for the process, as a linked one would.
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // The loader's reason names the library.
        const char* reason = ::dlerror();
        problem_ = reason ? reason : std::string("cannot open ") + soname;
    }
}

void* RuntimeLibrary::find(const char* name) {
    if (!handle_)
        return nullptr;
    void* function = ::dlsym(handle_, name);
    if (!function && problem_.empty())
        problem_ = std::string(soname_) + " has no " + name;
    return function;
}

#endif

} // namespace engine
