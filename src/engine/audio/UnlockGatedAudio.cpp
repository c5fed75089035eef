/*
 * Routes each call either to entries that wait here or to the inner backend. An id found among the
 * waiting loops, or waiting music, is answered and changed here; otherwise the inner backend gets
 * the call. Only `update` hands waiting entries over, so after the unlock they stay silent until
 * its next call.
 */
#include "engine/audio/UnlockGatedAudio.hpp"

#include "engine/base/Log.hpp"

namespace engine {

UnlockGatedAudio::UnlockGatedAudio(std::unique_ptr<AudioBackend> inner, std::function<bool()> unlocked)
    : inner_(std::move(inner)), unlocked_(std::move(unlocked)) {}

bool UnlockGatedAudio::isUnlocked() const {
    // The first true answer is latched in `open_` (mutable, as this is const), after which the
    // callback is not asked again. With an empty callback the gate stays shut.
    if (!open_ && unlocked_ && unlocked_())
        open_ = true;
    return open_;
}

bool UnlockGatedAudio::play(int id, const std::string& fullPath, bool loop, float volume) {
    if (isUnlocked())
        return inner_->play(id, fullPath, loop, volume);
    if (loop) {
        // The true returned here promises only that the loop is noted; if it cannot play, that
        // shows up later as a log line in `update`.
        pendingLoops_[id] = PendingLoop{fullPath, volume, false};
        return true;
    }
    // Dropped, not refused: the id is simply a sound that has already ended.
    if (droppedSounds_++ == 0)
        log("audio: sound output locked until the first touch; sounds until then are dropped");
    return true;
}

void UnlockGatedAudio::stop(int id) {
    // The inner backend has not been given a loop that still waits, so erasing the entry is the
    // whole stop.
    if (pendingLoops_.erase(id) == 0)
        inner_->stop(id);
}
void UnlockGatedAudio::pause(int id) {
    auto found = pendingLoops_.find(id);
    if (found != pendingLoops_.end())
        found->second.paused = true;
    else
        inner_->pause(id);
}
void UnlockGatedAudio::resume(int id) {
    auto found = pendingLoops_.find(id);
    if (found != pendingLoops_.end())
        found->second.paused = false;
    else
        inner_->resume(id);
}
AudioState UnlockGatedAudio::state(int id) const {
    auto found = pendingLoops_.find(id);
    if (found != pendingLoops_.end())
        return found->second.paused ? AudioState::PAUSED : AudioState::PLAYING;
    return inner_->state(id);
}
void UnlockGatedAudio::pauseAll() {
    for (auto& [id, sound] : pendingLoops_)
        sound.paused = true;
    inner_->pauseAll();
}
void UnlockGatedAudio::resumeAll() {
    for (auto& [id, sound] : pendingLoops_)
        sound.paused = false;
    inner_->resumeAll();
}
void UnlockGatedAudio::stopAll() {
    // Without this the next `update` after the unlock would start loops that were already stopped.
    pendingLoops_.clear();
    inner_->stopAll();
}
void UnlockGatedAudio::uncacheAll() {
    inner_->uncacheAll();
}
void UnlockGatedAudio::uncacheUnused() {
    inner_->uncacheUnused();
}

bool UnlockGatedAudio::playMusic(const std::string& fullPath, bool loop) {
    if (isUnlocked())
        return inner_->playMusic(fullPath, loop);
    // Replaces any music already waiting, so of two requests made while locked only the second
    // starts.
    pendingMusic_ = std::make_unique<PendingMusic>(PendingMusic{fullPath, loop, false});
    return true;
}

void UnlockGatedAudio::pauseMusic() {
    if (pendingMusic_)
        pendingMusic_->paused = true;
    else
        inner_->pauseMusic();
}

void UnlockGatedAudio::resumeMusic() {
    if (pendingMusic_)
        pendingMusic_->paused = false;
    else
        inner_->resumeMusic();
}

void UnlockGatedAudio::stopMusic() {
    pendingMusic_.reset();
    inner_->stopMusic();
}

void UnlockGatedAudio::setMusicVolume(float volume) {
    // Passed on even while locked, because the waiting music keeps no volume of its own.
    inner_->setMusicVolume(volume);
}

bool UnlockGatedAudio::isMusicPlaying() const {
    if (pendingMusic_)
        return !pendingMusic_->paused;
    return inner_->isMusicPlaying();
}

void UnlockGatedAudio::update(float dt) {
    // Emptiness is tested first, so the unlock callback is not asked when nothing waits.
    if (!pendingLoops_.empty() && isUnlocked()) {
        // Under the ids the game holds, so it can stop them as before.
        const std::map<int, PendingLoop> loops = std::move(pendingLoops_);
        pendingLoops_.clear();
        for (const auto& [id, sound] : loops) {
            if (!inner_->play(id, sound.path, true, sound.volume))
                log("audio: cannot play %s", sound.path.c_str());
            else if (sound.paused)
                inner_->pause(id);
        }
    }
    if (pendingMusic_ && isUnlocked()) {
        // Music meant to play since before the unlock starts now, from its beginning; paused music starts
        // and pauses at once, so a later resume finds it as the game left it.
        const PendingMusic music = *pendingMusic_;
        // Cleared before the start, so later music calls reach the inner backend; the copy above
        // keeps the path valid.
        pendingMusic_.reset();
        if (!inner_->playMusic(music.path, music.loop))
            log("audio: cannot play music %s", music.path.c_str());
        else if (music.paused)
            inner_->pauseMusic();
    }
    inner_->update(dt);
}

const char* UnlockGatedAudio::name() const {
    return inner_->name();
}

} // namespace engine
