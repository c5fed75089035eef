#include "engine/audio/AudioEngine.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/audio/SilentAudioBackend.hpp"
#include "engine/base/Log.hpp"
#include "engine/base/Trace.hpp"

#include <algorithm>
#include <functional>
#include <vector>

namespace engine {
namespace {

struct AudioSystem {
    std::unique_ptr<AudioBackend> backend = std::make_unique<SilentAudioBackend>();
    // The backend to open when a sound is first asked for, or when openPendingBackend is called.
    std::function<std::unique_ptr<AudioBackend>()> opener;
    int nextId = 0;
    std::string musicFile;
    float musicVolume = 1.0f;
    // Sounds played once that started in this frame. A pause of all sound in the same frame lets them play
    // out: a button's click and the pause it asks for come together (the stop button), and a click held
    // under the pause would only sound at the resume, with the resume's own clicks.
    std::vector<int> startedThisFrame;
};

AudioSystem& audio() {
    static AudioSystem system;
    return system;
}

// The backend sounds play on, opened now if it was left for later.
AudioBackend& live() {
    AudioSystem& system = audio();
    if (system.opener) {
        auto open = std::move(system.opener);
        system.opener = nullptr;
        AudioEngine::setBackend(open());
    }
    return *system.backend;
}

void traceOp(const char* ev, const char* op) {
    trace(TraceEvent(ev).str("op", op));
}

// Pauses every sound but the ones started in this frame.
void pauseAllButNew() {
    AudioBackend& backend = live();
    backend.pauseAll();
    for (int id : audio().startedThisFrame)
        backend.resume(id);
}

} // namespace

int AudioEngine::play2d(const std::string& file, bool loop, float volume) {
    AudioSystem& system = audio();
    int id = system.nextId++;
    volume = std::clamp(volume, 0.0f, 1.0f);
    trace(TraceEvent("sound")
              .str("op", "play")
              .str("file", file)
              .boolean("loop", loop)
              .num("volume", volume)
              .integer("id", id));
    std::string path = FileUtils::shared().fullPathForFilename(file);
    if (path.empty()) {
        log("audio: sound file not found: %s", file.c_str());
        return id;
    }
    if (!live().play(id, path, loop, volume))
        log("audio: cannot play %s", file.c_str());
    else if (!loop)
        system.startedThisFrame.push_back(id);
    return id;
}

void AudioEngine::stop(int audioId) {
    trace(TraceEvent("sound").str("op", "stop").integer("id", audioId));
    live().stop(audioId);
}

void AudioEngine::pause(int audioId) {
    live().pause(audioId);
}
void AudioEngine::resume(int audioId) {
    live().resume(audioId);
}

void AudioEngine::pauseAll() {
    traceOp("sound", "pauseAll");
    pauseAllButNew();
}

void AudioEngine::resumeAll() {
    traceOp("sound", "resumeAll");
    live().resumeAll();
}

void AudioEngine::stopAll() {
    traceOp("sound", "stopAll");
    live().stopAll();
}

AudioState AudioEngine::getState(int audioId) {
    return live().state(audioId);
}

void AudioEngine::uncacheAll() {
    if (!audio().opener)
        audio().backend->uncacheAll();
}

void AudioEngine::uncacheUnused() {
    if (!audio().opener)
        audio().backend->uncacheUnused();
}

void AudioEngine::setBackend(std::unique_ptr<AudioBackend> backend) {
    AudioSystem& system = audio();
    if (!backend)
        backend = std::make_unique<SilentAudioBackend>();
    system.opener = nullptr; // a backend installed now replaces one left for later
    system.backend = std::move(backend);
    system.backend->setMusicVolume(system.musicVolume);
}

AudioBackend& AudioEngine::backend() {
    return live();
}

void AudioEngine::setBackendOpener(std::function<std::unique_ptr<AudioBackend>()> open) {
    audio().opener = std::move(open);
}

void AudioEngine::openPendingBackend() {
    live();
}

void AudioEngine::update(float dt) {
    audio().startedThisFrame.clear();
    // A backend not opened yet has nothing to play.
    if (!audio().opener)
        audio().backend->update(dt);
}

void AudioEngine::reset() {
    audio() = AudioSystem();
}

// The effects of this game all play through AudioEngine, so the simple effect channel acts on those sounds.
void SimpleAudio::pauseAllEffects() {
    traceOp("effects", "pauseAll");
    pauseAllButNew();
}

void SimpleAudio::resumeAllEffects() {
    traceOp("effects", "resumeAll");
    live().resumeAll();
}

void SimpleAudio::stopAllEffects() {
    traceOp("effects", "stopAll");
    live().stopAll();
}

void MusicPlayer::playBackgroundMusic(const std::string& file, bool loop) {
    AudioSystem& system = audio();
    trace(TraceEvent("music").str("op", "play").str("file", file).boolean("loop", loop));
    system.musicFile = file;
    std::string path = FileUtils::shared().fullPathForFilename(file);
    if (path.empty()) {
        log("audio: music file not found: %s", file.c_str());
        live().stopMusic();
        return;
    }
    if (!live().playMusic(path, loop))
        log("audio: cannot play music %s", file.c_str());
}

void MusicPlayer::pauseBackgroundMusic() {
    traceOp("music", "pause");
    live().pauseMusic();
}

void MusicPlayer::resumeBackgroundMusic() {
    traceOp("music", "resume");
    live().resumeMusic();
}

void MusicPlayer::stopBackgroundMusic() {
    traceOp("music", "stop");
    live().stopMusic();
    audio().musicFile.clear();
}

void MusicPlayer::setBackgroundMusicVolume(float volume) {
    volume = std::clamp(volume, 0.0f, 1.0f);
    trace(TraceEvent("music").str("op", "volume").num("volume", volume));
    audio().musicVolume = volume;
    // A backend opened later is given the volume then.
    if (!audio().opener)
        audio().backend->setMusicVolume(volume);
}

float MusicPlayer::getBackgroundMusicVolume() {
    return audio().musicVolume;
}

bool MusicPlayer::isBackgroundMusicPlaying() {
    return live().isMusicPlaying();
}

// Refers to the shared string itself, so its text changes with the next play, stop or reset; copy
// it to keep it.
const std::string& MusicPlayer::currentFile() {
    return audio().musicFile;
}

} // namespace engine
