/*
 * Fills the SDL_ttf table by expanding one name list, from linked functions or a shared library's
 * symbols, and shares one copy.
 */
#include "engine/render/TtfLibrary.hpp"

#include "engine/base/RuntimeLibrary.hpp"

namespace engine {

#ifdef __EMSCRIPTEN__

TtfLibrary loadTtfLibrary(const char*) {
    TtfLibrary library;
#define HABIT_TTF_LINKED(name) library.name = &::name;
    HABIT_TTF_FUNCTIONS(HABIT_TTF_LINKED)
#undef HABIT_TTF_LINKED
    return library;
}

#else

TtfLibrary loadTtfLibrary(const char* soname) {
    return loadFunctionTable<TtfLibrary>(soname, [](TtfLibrary& ttf, RuntimeLibrary& library) {
// TTF_Init expands to library.find(ttf.TTF_Init, "TTF_Init"), so member and symbol names must
// match.
#define HABIT_TTF_FOUND(name) library.find(ttf.name, #name);
        HABIT_TTF_FUNCTIONS(HABIT_TTF_FOUND)
#undef HABIT_TTF_FOUND
    });
}

#endif

const TtfLibrary& ttfLibrary() {
    // Initialised once, so a table returned with `problem` set stays; later calls don't retry.
    static const TtfLibrary library = loadTtfLibrary(kTtfSoname);
    return library;
}

} // namespace engine
