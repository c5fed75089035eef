#pragma once

#include "engine/audio/AudioBackend.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace engine {

// Real sound through SDL_mixer: effects on mixer channels (decoded files cached by path), music as the
// mixer's music stream. A sound whose channel has stopped frees its id on the next update.
class SdlMixerBackend : public AudioBackend {
public:
    // Opens the audio device; when it cannot be opened, logs and returns the silent backend instead.
    static std::unique_ptr<AudioBackend> create();
    ~SdlMixerBackend() override;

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
    const char* name() const override { return "sdl_mixer"; }
    // Decoded sound files held (tests).
    std::size_t cachedSounds() const { return chunks_.size(); }

private:
    SdlMixerBackend() = default;
    Mix_Chunk* chunkFor(const std::string& fullPath);
    void forget(int id);

    std::map<std::string, Mix_Chunk*> chunks_;
    std::map<int, int> channelOfId_;
    std::map<int, int> idOfChannel_;
    Mix_Music* music_ = nullptr;
    std::vector<char> musicBytes_; // the file music_ streams from
    bool musicPaused_ = false;
};

} // namespace engine
