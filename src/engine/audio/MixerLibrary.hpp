#pragma once

#include <SDL_mixer.h>

#include <string>

namespace engine {

// The SDL_mixer functions the SDL_mixer backend calls: the one list of their names. Only real functions:
// the mixer's macros are spelled as what they stand for (Mix_PlayChannelTimed for Mix_PlayChannel,
// SDL_GetError for Mix_GetError).
#define HABIT_MIXER_FUNCTIONS(X)                                                                             \
    X(Mix_Init)                                                                                              \
    X(Mix_Quit)                                                                                              \
    X(Mix_OpenAudio)                                                                                         \
    X(Mix_CloseAudio)                                                                                        \
    X(Mix_AllocateChannels)                                                                                  \
    X(Mix_QuerySpec)                                                                                         \
    X(Mix_LoadWAV_RW)                                                                                        \
    X(Mix_FreeChunk)                                                                                         \
    X(Mix_PlayChannelTimed)                                                                                  \
    X(Mix_HaltChannel)                                                                                       \
    X(Mix_Volume)                                                                                            \
    X(Mix_Pause)                                                                                             \
    X(Mix_Resume)                                                                                            \
    X(Mix_Paused)                                                                                            \
    X(Mix_Playing)                                                                                           \
    X(Mix_GetChunk)                                                                                          \
    X(Mix_LoadMUS_RW)                                                                                        \
    X(Mix_FreeMusic)                                                                                         \
    X(Mix_PlayMusic)                                                                                         \
    X(Mix_HaltMusic)                                                                                         \
    X(Mix_PauseMusic)                                                                                        \
    X(Mix_ResumeMusic)                                                                                       \
    X(Mix_VolumeMusic)                                                                                       \
    X(Mix_PlayingMusic)

// SDL_mixer as the backend reaches it. On the desktop the shared library is opened the first time sound is
// wanted, not when the program loads: with the libraries of its decoders and their start-up code, it made
// about a third of the program's loading, which runs without sound (headless, tools) never need. The
// browser build links the mixer in and fills the table with its functions.
struct MixerLibrary {
    // Each entry is typed as the function it names (Mix_OpenAudio: decltype(&::Mix_OpenAudio)).
#define HABIT_MIXER_ENTRY(name) decltype(&::name) name = nullptr;
    HABIT_MIXER_FUNCTIONS(HABIT_MIXER_ENTRY)
#undef HABIT_MIXER_ENTRY

    // Empty when every entry is filled; else what is missing (the library or a function, named).
    std::string problem;
    bool loaded() const {
        return problem.empty();
    }
};

// The shared library the desktop build opens.
inline constexpr const char* kMixerSoname = "libSDL2_mixer-2.0.so.0";

// Fills a table from the shared library `soname` (a RuntimeLibrary: opened once, never closed). Every
// entry, or none with `problem` set. The browser build ignores `soname`.
MixerLibrary loadMixerLibrary(const char* soname);

// The process's table, filled from kMixerSoname the first time it is asked for (on any thread, once).
const MixerLibrary& mixerLibrary();

} // namespace engine
