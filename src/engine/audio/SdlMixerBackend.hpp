#pragma once

#include "engine/audio/AudioBackend.hpp"
#include "engine/audio/SoundOffload.hpp"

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
// stopped before that, it never plays. Builds without threads decode while play() runs, unless they are
// given a SoundOffload (the browser's decoder) instead: its decodes end on a later update, and a sound played
// once that is still waiting for one after kLateStartSeconds is dropped (it ends), so a tap's sound never
// comes out long after the tap; looped sounds start whenever their file is ready.
class SdlMixerBackend : public AudioBackend {
public:
    // Opens the audio device through the process's SDL_mixer (loaded now, the first time); when the mixer
    // cannot be loaded or the device cannot be opened, logs and returns the silent backend instead.
    static std::unique_ptr<AudioBackend> create();
    // The same over a given table, which must outlive the backend (tests: a table that failed to load).
    static std::unique_ptr<AudioBackend> create(const MixerLibrary& mixer);
    // The same, handing the decoding of sound files to `offload` (which must outlive the backend; the
    // browser build's, which has no threads for it); null decodes as above.
    static std::unique_ptr<AudioBackend> create(const MixerLibrary& mixer, SoundOffload* offload);
    ~SdlMixerBackend() override;

    // How long a sound played once may wait for the offload's decoding before it is dropped.
    static constexpr float kLateStartSeconds = 0.5f;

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
        // Seconds waited since the first update after the play (-1 until then: that update's time
        // passed before the play).
        float waited = -1.0f;
    };
    // A file the offload decodes, and its bytes, which the mixer decodes itself when the offload fails.
    struct Offloaded {
        int id;
        std::vector<char> bytes;
    };

    SdlMixerBackend(const MixerLibrary& mixer, SoundOffload* offload) : mix_(mixer), offload_(offload) {}
    bool startChannel(int id, Mix_Chunk* chunk, const std::string& fullPath, bool loop, float volume);
    // Keeps a decoded file under its path; false (logged) when it did not decode.
    bool keep(const std::string& fullPath, Decoded decoded);
    // Takes the decodings that have ended (all of them, waiting, when `wait`), then starts the sounds that
    // can start.
    void takeDecoded(bool wait);
    // Takes the offload's decodes that have ended (all of them when `wait`: the mixer decodes those still
    // under way).
    void takeOffloaded(bool wait);
    // Keeps a file's decoding as it ended; its waiting sounds end when it failed.
    void ended(const std::string& fullPath, Decoded decoded);
    bool isDecoding(const std::string& fullPath) const;
    // Ends the sounds played once that waited too long for the offload.
    void dropLateSounds(float dt);
    Waiting* waitingSound(int id);
    void forget(int id);

    const MixerLibrary& mix_;
    std::map<std::string, Mix_Chunk*> chunks_;
    std::map<std::string, std::future<Decoded>> decoding_;
    SoundOffload* offload_ = nullptr;
    std::map<std::string, Offloaded> offloaded_;
    int deviceRate_ = 44100;
    int deviceChannels_ = 2;
    int droppedLate_ = 0;
    std::vector<Waiting> waiting_; // in the order they were played
    std::map<int, int> channelOfId_;
    std::map<int, int> idOfChannel_;
    Mix_Music* music_ = nullptr;
    std::vector<char> musicBytes_; // the file music_ streams from
    bool musicPaused_ = false;
};

} // namespace engine
