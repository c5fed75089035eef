#pragma once

#include "engine/audio/AudioBackend.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace engine {

// A sound system that may only sound after the user's first touch (a browser's audio output starts
// suspended). Until `unlocked()` first answers true, every sound started once is dropped: it counts as
// finished at once, so nothing queued comes out late on top of what follows. Music started while locked,
// and looped sounds (the menu's background loop), are kept as "meant to play" and start from their
// beginning at the unlock, unless they were stopped meanwhile (paused ones start paused). After the unlock
// every call goes straight to the inner backend.
class UnlockGatedAudio : public AudioBackend {
public:
    UnlockGatedAudio(std::unique_ptr<AudioBackend> inner, std::function<bool()> unlocked);

    bool play(int id, const std::string& fullPath, bool loop, float volume) override;
    void stop(int id) override;
    void pause(int id) override;
    void resume(int id) override;
    AudioState state(int id) const override;
    void pauseAll() override;
    void resumeAll() override;
    void stopAll() override;
    void uncacheAll() override;
    void uncacheUnused() override;

    bool playMusic(const std::string& fullPath, bool loop) override;
    void pauseMusic() override;
    void resumeMusic() override;
    void stopMusic() override;
    void setMusicVolume(float volume) override;
    bool isMusicPlaying() const override;

    void update(float dt) override;
    const char* name() const override;

    // True once the output has been unlocked (checked at each call until then).
    bool isUnlocked() const;

private:
    struct PendingMusic {
        std::string path;
        bool loop = false;
        bool paused = false;
    };
    struct PendingLoop {
        std::string path;
        float volume = 1.0f;
        bool paused = false;
    };

    std::unique_ptr<AudioBackend> inner_;
    std::function<bool()> unlocked_;
    mutable bool open_ = false;
    int droppedSounds_ = 0;
    std::unique_ptr<PendingMusic> pendingMusic_;
    std::map<int, PendingLoop> pendingLoops_;
};

} // namespace engine
