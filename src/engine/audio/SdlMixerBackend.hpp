#pragma once

#include "engine/audio/AudioBackend.hpp"

#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace engine {

struct MixerLibrary;

// Real sound through SDL_mixer (called through its MixerLibrary table): effects on mixer channels (decoded
// files cached by path), music as the mixer's music stream. A sound whose channel has stopped frees its id on
// the next update.
//
// The mixer decodes an effect's file whole, which takes milliseconds (tens of them on a phone): a file played
// for the first time is decoded on a thread of its own, not in the frame that plays it. Meanwhile its sound
// counts as playing (or paused) and starts on the first update after the decoding ends, from its start;
// stopped before that, it never plays. Builds without threads decode while play() runs.
class SdlMixerBackend : public AudioBackend {
public:
    // Opens the audio device through the process's SDL_mixer (loaded now, the first time); when the mixer
    // cannot be loaded or the device cannot be opened, logs and returns the silent backend instead.
    static std::unique_ptr<AudioBackend> create();
    // The same over a given table, which must outlive the backend (tests: a table that failed to load).
    static std::unique_ptr<AudioBackend> create(const MixerLibrary& mixer);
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
    // Waits for every decoding under way and starts the sounds that waited for it (tests; the destructor).
    void finishDecoding();

    // The result of decoding one file: a chunk, or the mixer's reason.
    struct Decoded {
        Mix_Chunk* chunk = nullptr;
        std::string error;
    };

private:
    // A sound played before its file was decoded.
    struct Waiting {
        int id;
        std::string path;
        bool loop;
        float volume;
        bool paused;
    };

    explicit SdlMixerBackend(const MixerLibrary& mixer) : mix_(mixer) {}
    bool startChannel(int id, Mix_Chunk* chunk, const std::string& fullPath, bool loop, float volume);
    // Keeps a decoded file under its path; false (logged) when it did not decode.
    bool keep(const std::string& fullPath, Decoded decoded);
    // Takes the decodings that have ended (all of them, waiting, when `wait`), then starts the sounds that
    // can start.
    void takeDecoded(bool wait);
    Waiting* waitingSound(int id);
    void forget(int id);

    const MixerLibrary& mix_;
    std::map<std::string, Mix_Chunk*> chunks_;
    std::map<std::string, std::future<Decoded>> decoding_;
    std::vector<Waiting> waiting_; // in the order they were played
    std::map<int, int> channelOfId_;
    std::map<int, int> idOfChannel_;
    Mix_Music* music_ = nullptr;
    std::vector<char> musicBytes_; // the file music_ streams from
    bool musicPaused_ = false;
};

} // namespace engine
