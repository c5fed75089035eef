#include "engine/audio/MixerLibrary.hpp"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

#include <utility>

namespace engine {

#ifdef __EMSCRIPTEN__

MixerLibrary loadMixerLibrary(const char*) {
    MixerLibrary library;
#define HABIT_MIXER_LINKED(name) library.name = &::name;
    HABIT_MIXER_FUNCTIONS(HABIT_MIXER_LINKED)
#undef HABIT_MIXER_LINKED
    return library;
}

#else

namespace {

// One function of the library; the first one missing is the table's problem.
void* findFunction(void* handle, const char* soname, const char* name, std::string& problem) {
    void* function = ::dlsym(handle, name);
    if (!function && problem.empty())
        problem = std::string(soname) + " has no " + name;
    return function;
}

} // namespace

MixerLibrary loadMixerLibrary(const char* soname) {
    MixerLibrary library;
    // Never closed: a library once opened stays for the process, as a linked one would.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // The loader's reason names the library.
        const char* reason = ::dlerror();
        library.problem = reason ? reason : std::string("cannot open ") + soname;
        return library;
    }
#define HABIT_MIXER_FOUND(name)                                                                              \
    library.name =                                                                                           \
        reinterpret_cast<decltype(library.name)>(findFunction(handle, soname, #name, library.problem));
    HABIT_MIXER_FUNCTIONS(HABIT_MIXER_FOUND)
#undef HABIT_MIXER_FOUND
    if (!library.loaded()) {
        MixerLibrary none;
        none.problem = std::move(library.problem);
        return none;
    }
    return library;
}

#endif

const MixerLibrary& mixerLibrary() {
    static const MixerLibrary library = loadMixerLibrary(kMixerSoname);
    return library;
}

} // namespace engine
