#pragma once

#include <SDL_ttf.h>

#include <string>

namespace engine {

// The SDL_ttf functions the font cache and its faces call: the one list of their names (SDL_ttf's error
// is SDL's own, SDL_GetError).
#define HABIT_TTF_FUNCTIONS(X)                                                                               \
    X(TTF_WasInit)                                                                                           \
    X(TTF_Init)                                                                                              \
    X(TTF_OpenFontRW)                                                                                        \
    X(TTF_CloseFont)                                                                                         \
    X(TTF_SetFontOutline)                                                                                    \
    X(TTF_SetFontHinting)                                                                                    \
    X(TTF_SetFontSize)                                                                                       \
    X(TTF_SizeUTF8)                                                                                          \
    X(TTF_FontLineSkip)                                                                                      \
    X(TTF_GlyphIsProvided32)                                                                                 \
    X(TTF_RenderUTF8_Blended)

// SDL_ttf as the fonts reach it. On the desktop the shared library is opened when the first font is asked
// for, not when the program loads: with FreeType, HarfBuzz and GLib below it, it was a tenth of the
// program's loading, and the splash, the window's first frame, shows no text. The browser build links it
// in and fills the table with its functions.
struct TtfLibrary {
    // Each entry is typed as the function it names (TTF_Init: decltype(&::TTF_Init)).
#define HABIT_TTF_ENTRY(name) decltype(&::name) name = nullptr;
    HABIT_TTF_FUNCTIONS(HABIT_TTF_ENTRY)
#undef HABIT_TTF_ENTRY

    // Empty when every entry is filled; else what is missing (the library or a function, named).
    std::string problem;
    bool loaded() const {
        return problem.empty();
    }
};

// The shared library the desktop build opens.
inline constexpr const char* kTtfSoname = "libSDL2_ttf-2.0.so.0";

// Fills a table from the shared library `soname` (a RuntimeLibrary: opened once, never closed). Every
// entry, or none with `problem` set. The browser build ignores `soname`.
TtfLibrary loadTtfLibrary(const char* soname);

// The process's table, filled from kTtfSoname the first time it is asked for (on any thread, once).
const TtfLibrary& ttfLibrary();

} // namespace engine
