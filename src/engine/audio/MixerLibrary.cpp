/*
 * Fills the mixer's function table by expanding one list of names, so a function added there needs
 * no change here.
 */
#include "engine/audio/MixerLibrary.hpp"

#include "engine/base/RuntimeLibrary.hpp"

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
    return loadFunctionTable<MixerLibrary>(soname, [](MixerLibrary& mix, RuntimeLibrary& library) {
// For Mix_Init this becomes library.find(mix.Mix_Init, "Mix_Init").
#define HABIT_MIXER_FOUND(name) library.find(mix.name, #name);
        HABIT_MIXER_FUNCTIONS(HABIT_MIXER_FOUND)
#undef HABIT_MIXER_FOUND
    });
}

#endif

const MixerLibrary& mixerLibrary() {
    // A failed load is kept too: later calls get the same table, its problem set, without another
    // try.
    static const MixerLibrary library = loadMixerLibrary(kMixerSoname);
    return library;
}

} // namespace engine
