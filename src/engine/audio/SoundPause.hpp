#pragma once

#include <functional>

namespace engine {

// All sound paused for reasons that may overlap: the app leaving the foreground, and the app's own pause of
// its game (a pause box). Every hold pauses the effects, the background music and every sound of the audio
// engine; a release resumes them only once no reason is left, so a return to the foreground does not resume
// what the game's pause still holds, nor the other way round. Sounds the app means to start while the sound
// is held can wait for the last release instead of playing under the pause.
class SoundPause {
public:
    enum class Reason : unsigned { BACKGROUND = 1, GAME = 2 };

    // Pauses every effect, the background music and everything in the audio engine, held for `reason`.
    static void hold(Reason reason);
    // Lets go for `reason`. When no reason is left: resumes the effects, the music and the audio engine,
    // then runs the starts that waited, and returns true. False, with nothing resumed, while another reason
    // still holds the sound.
    static bool release(Reason reason);
    // Lets go for `reason` without resuming anything and forgets the starts that waited (the caller stops
    // the sound itself).
    static void drop(Reason reason);
    static bool isHeld();

    // Runs `start` (a sound start) at once while nothing holds the sound; otherwise keeps it until the last
    // release, after the resume, in the order asked.
    static void startWhenFree(std::function<void()> start);
    // Forgets the starts that wait (every sound was stopped meanwhile).
    static void forgetWaiting();
};

} // namespace engine
