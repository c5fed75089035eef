#include "engine/audio/SoundPause.hpp"

#include "engine/audio/AudioEngine.hpp"

#include <utility>
#include <vector>

namespace engine {
namespace {

struct PauseState {
    unsigned reasons = 0;
    std::vector<std::function<void()>> waiting;
};

PauseState& state() {
    static PauseState paused;
    return paused;
}

unsigned bit(SoundPause::Reason reason) {
    return static_cast<unsigned>(reason);
}

} // namespace

void SoundPause::hold(Reason reason) {
    state().reasons |= bit(reason);
    // Paused again at every hold: a sound started since the first one is held as well.
    SimpleAudio::pauseAllEffects();
    MusicPlayer::pauseBackgroundMusic();
    AudioEngine::pauseAll();
}

bool SoundPause::release(Reason reason) {
    PauseState& paused = state();
    paused.reasons &= ~bit(reason);
    if (paused.reasons != 0)
        return false;
    SimpleAudio::resumeAllEffects();
    MusicPlayer::resumeBackgroundMusic();
    AudioEngine::resumeAll();
    // A start may hold the sound again (or ask for more starts); those wait for the next release.
    std::vector<std::function<void()>> starts;
    starts.swap(paused.waiting);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (paused.reasons != 0) {
            paused.waiting.insert(paused.waiting.begin(), std::make_move_iterator(starts.begin() + i),
                                  std::make_move_iterator(starts.end()));
            break;
        }
        starts[i]();
    }
    return true;
}

void SoundPause::drop(Reason reason) {
    state().reasons &= ~bit(reason);
    forgetWaiting();
}

bool SoundPause::isHeld() {
    return state().reasons != 0;
}

void SoundPause::startWhenFree(std::function<void()> start) {
    if (!start)
        return;
    if (isHeld())
        state().waiting.push_back(std::move(start));
    else
        start();
}

void SoundPause::forgetWaiting() {
    state().waiting.clear();
}

} // namespace engine
