#include "engine/audio/UnlockGatedAudio.hpp"

#include "engine/base/Log.hpp"

namespace engine {

UnlockGatedAudio::UnlockGatedAudio(std::unique_ptr<AudioBackend> inner, std::function<bool()> unlocked)
    : inner_(std::move(inner)), unlocked_(std::move(unlocked)) {}

bool UnlockGatedAudio::isUnlocked() const {
    if (!open_ && unlocked_ && unlocked_())
        open_ = true;
    return open_;
}

bool UnlockGatedAudio::play(int id, const std::string& fullPath, bool loop, float volume) {
    if (isUnlocked())
        return inner_->play(id, fullPath, loop, volume);
    // Dropped, not refused: the id is simply a sound that has already ended.
    if (droppedSounds_++ == 0)
        log("audio: sound output locked until the first touch; sounds until then are dropped");
    return true;
}

void UnlockGatedAudio::stop(int id) {
    inner_->stop(id);
}
void UnlockGatedAudio::pause(int id) {
    inner_->pause(id);
}
void UnlockGatedAudio::resume(int id) {
    inner_->resume(id);
}
AudioState UnlockGatedAudio::state(int id) const {
    return inner_->state(id);
}
void UnlockGatedAudio::pauseAll() {
    inner_->pauseAll();
}
void UnlockGatedAudio::resumeAll() {
    inner_->resumeAll();
}
void UnlockGatedAudio::stopAll() {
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
    inner_->setMusicVolume(volume);
}

bool UnlockGatedAudio::isMusicPlaying() const {
    if (pendingMusic_)
        return !pendingMusic_->paused;
    return inner_->isMusicPlaying();
}

void UnlockGatedAudio::update(float dt) {
    if (pendingMusic_ && isUnlocked()) {
        // Music meant to play since before the unlock starts now, from its beginning; paused music starts
        // and pauses at once, so a later resume finds it as the game left it.
        const PendingMusic music = *pendingMusic_;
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
