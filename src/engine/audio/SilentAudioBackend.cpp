/*
 * Simulates playback with countdowns instead of a device. Starting a sound stores its length in
 * seconds under its id, and update() subtracts the elapsed time from it and erases the entry when
 * it runs out, so state() gives ERROR alike for an id that ended, was stopped or never started.
 * Music has one countdown of its own, with a flag that tells whether it is on.
 */
#include "engine/audio/SilentAudioBackend.hpp"

#include "engine/audio/SoundDuration.hpp"

namespace engine {

double SilentAudioBackend::durationOf(const std::string& fullPath) {
    auto cached = durations_.find(fullPath);
    if (cached != durations_.end())
        return cached->second;
    // The fallback is cached like a measured length, so an unreadable file is not tried again
    // until uncacheAll().
    double seconds = soundFileDurationSeconds(fullPath).value_or(UNKNOWN_DURATION);
    durations_.emplace(fullPath, seconds);
    return seconds;
}

bool SilentAudioBackend::play(int id, const std::string& fullPath, bool loop, float) {
    // An id that is still live is overwritten: it starts again at full length, unpaused.
    sounds_[id] = Sound{durationOf(fullPath), loop, false};
    return true;
}

void SilentAudioBackend::stop(int id) {
    sounds_.erase(id);
}

void SilentAudioBackend::pause(int id) {
    auto it = sounds_.find(id);
    if (it != sounds_.end())
        it->second.paused = true;
}

void SilentAudioBackend::resume(int id) {
    auto it = sounds_.find(id);
    if (it != sounds_.end())
        it->second.paused = false;
}

AudioState SilentAudioBackend::state(int id) const {
    auto it = sounds_.find(id);
    if (it == sounds_.end())
        return AudioState::ERROR;
    return it->second.paused ? AudioState::PAUSED : AudioState::PLAYING;
}

void SilentAudioBackend::pauseAll() {
    for (auto& [id, sound] : sounds_)
        sound.paused = true;
}

void SilentAudioBackend::resumeAll() {
    for (auto& [id, sound] : sounds_)
        sound.paused = false;
}

void SilentAudioBackend::stopAll() {
    sounds_.clear();
}

bool SilentAudioBackend::playMusic(const std::string& fullPath, bool loop) {
    music_ = Sound{durationOf(fullPath), loop, false};
    musicOn_ = true;
    return true;
}

void SilentAudioBackend::pauseMusic() {
    music_.paused = true;
}
void SilentAudioBackend::resumeMusic() {
    music_.paused = false;
}
void SilentAudioBackend::stopMusic() {
    musicOn_ = false;
}
bool SilentAudioBackend::isMusicPlaying() const {
    return musicOn_ && !music_.paused;
}

void SilentAudioBackend::update(float dt) {
    for (auto it = sounds_.begin(); it != sounds_.end();) {
        Sound& sound = it->second;
        // Looping sounds do not count down and stay until stopped; paused ones keep their
        // remaining time.
        if (!sound.loop && !sound.paused) {
            sound.remaining -= dt;
            // The small tolerance ends a sound whose remainder is only rounding error. With 1.0 s
            // left and steps of 0.25, the fourth update erases it.
            if (sound.remaining <= 1e-9) {
                it = sounds_.erase(it);
                continue;
            }
        }
        ++it;
    }
    if (musicOn_ && !music_.loop && !music_.paused) {
        music_.remaining -= dt;
        if (music_.remaining <= 1e-9)
            musicOn_ = false;
    }
}

} // namespace engine
