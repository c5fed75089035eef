#include "engine/audio/MixerLibrary.hpp"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

#include <type_traits>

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
    const auto find = [&](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(::dlsym(handle, name));
        if (!entry && library.problem.empty())
            library.problem = std::string(soname) + " has no " + name;
    };
#define HABIT_MIXER_FOUND(name) find(library.name, #name);
    HABIT_MIXER_FUNCTIONS(HABIT_MIXER_FOUND)
#undef HABIT_MIXER_FOUND
    if (!library.loaded()) {
        const std::string problem = library.problem;
        library = MixerLibrary{};
        library.problem = problem;
    }
    return library;
}

#endif

const MixerLibrary& mixerLibrary() {
    static const MixerLibrary library = loadMixerLibrary(kMixerSoname);
    return library;
}

} // namespace engine
