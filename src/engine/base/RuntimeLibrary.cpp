#include "engine/base/RuntimeLibrary.hpp"

// The browser build links its libraries in and opens none: nothing here is built for it.
#ifndef __EMSCRIPTEN__

#include <dlfcn.h>

namespace engine {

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

} // namespace engine

#endif
