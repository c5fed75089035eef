#pragma once

#include "engine/audio/AudioBackend.hpp"

#include <map>
#include <string>

namespace engine {

// Plays nothing but keeps ids and states as a real backend would: a sound that does not loop finishes after
// its real duration (MP3 or WAV header walk), or after 1 s when that cannot be read. Time passes only
// through update(dt), so headless runs replay exactly.
class SilentAudioBackend : public AudioBackend {
public:
    static constexpr double UNKNOWN_DURATION = 1.0;

    bool play(int id, const std::string& fullPath, bool loop, float volume) override;
    void stop(int id) override;
    void pause(int id) override;
    void resume(int id) override;
    AudioState state(int id) const override;
    void pauseAll() override;
    void resumeAll() override;
    void stopAll() override;
    void uncacheAll() override { durations_.clear(); }

    bool playMusic(const std::string& fullPath, bool loop) override;
    void pauseMusic() override;
    void resumeMusic() override;
    void stopMusic() override;
    void setMusicVolume(float) override {}
    bool isMusicPlaying() const override;

    void update(float dt) override;
    const char* name() const override { return "silent"; }

    // Number of sounds alive (playing or paused).
    std::size_t liveSounds() const { return sounds_.size(); }

private:
    struct Sound {
        double remaining = 0;
        bool loop = false;
        bool paused = false;
    };
    double durationOf(const std::string& fullPath);

    std::map<int, Sound> sounds_;
    std::map<std::string, double> durations_;
    bool musicOn_ = false;
    Sound music_;
};

} // namespace engine
