#include "engine/audio/AudioEngine.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/audio/SilentAudioBackend.hpp"
#include "engine/base/Log.hpp"
#include "engine/base/Trace.hpp"

#include <algorithm>
#include <vector>

namespace engine {
namespace {

struct AudioSystem {
    std::unique_ptr<AudioBackend> backend = std::make_unique<SilentAudioBackend>();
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

void traceOp(const char* ev, const char* op) {
    trace(TraceEvent(ev).str("op", op));
}

// Pauses every sound but the ones started in this frame.
void pauseAllButNew() {
    AudioSystem& system = audio();
    system.backend->pauseAll();
    for (int id : system.startedThisFrame)
        system.backend->resume(id);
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
    if (!system.backend->play(id, path, loop, volume))
        log("audio: cannot play %s", file.c_str());
    else if (!loop)
        system.startedThisFrame.push_back(id);
    return id;
}

void AudioEngine::stop(int audioId) {
    trace(TraceEvent("sound").str("op", "stop").integer("id", audioId));
    audio().backend->stop(audioId);
}

void AudioEngine::pause(int audioId) {
    audio().backend->pause(audioId);
}
void AudioEngine::resume(int audioId) {
    audio().backend->resume(audioId);
}

void AudioEngine::pauseAll() {
    traceOp("sound", "pauseAll");
    pauseAllButNew();
}

void AudioEngine::resumeAll() {
    traceOp("sound", "resumeAll");
    audio().backend->resumeAll();
}

void AudioEngine::stopAll() {
    traceOp("sound", "stopAll");
    audio().backend->stopAll();
}

AudioState AudioEngine::getState(int audioId) {
    return audio().backend->state(audioId);
}

void AudioEngine::uncacheAll() {
    audio().backend->uncacheAll();
}

void AudioEngine::uncacheUnused() {
    audio().backend->uncacheUnused();
}

void AudioEngine::setBackend(std::unique_ptr<AudioBackend> backend) {
    AudioSystem& system = audio();
    if (!backend)
        backend = std::make_unique<SilentAudioBackend>();
    system.backend = std::move(backend);
    system.backend->setMusicVolume(system.musicVolume);
}

AudioBackend& AudioEngine::backend() {
    return *audio().backend;
}

void AudioEngine::update(float dt) {
    audio().startedThisFrame.clear();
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
    audio().backend->resumeAll();
}

void SimpleAudio::stopAllEffects() {
    traceOp("effects", "stopAll");
    audio().backend->stopAll();
}

void MusicPlayer::playBackgroundMusic(const std::string& file, bool loop) {
    AudioSystem& system = audio();
    trace(TraceEvent("music").str("op", "play").str("file", file).boolean("loop", loop));
    system.musicFile = file;
    std::string path = FileUtils::shared().fullPathForFilename(file);
    if (path.empty()) {
        log("audio: music file not found: %s", file.c_str());
        system.backend->stopMusic();
        return;
    }
    if (!system.backend->playMusic(path, loop))
        log("audio: cannot play music %s", file.c_str());
}

void MusicPlayer::pauseBackgroundMusic() {
    traceOp("music", "pause");
    audio().backend->pauseMusic();
}

void MusicPlayer::resumeBackgroundMusic() {
    traceOp("music", "resume");
    audio().backend->resumeMusic();
}

void MusicPlayer::stopBackgroundMusic() {
    traceOp("music", "stop");
    audio().backend->stopMusic();
    audio().musicFile.clear();
}

void MusicPlayer::setBackgroundMusicVolume(float volume) {
    volume = std::clamp(volume, 0.0f, 1.0f);
    trace(TraceEvent("music").str("op", "volume").num("volume", volume));
    audio().musicVolume = volume;
    audio().backend->setMusicVolume(volume);
}

float MusicPlayer::getBackgroundMusicVolume() {
    return audio().musicVolume;
}

bool MusicPlayer::isBackgroundMusicPlaying() {
    return audio().backend->isMusicPlaying();
}

const std::string& MusicPlayer::currentFile() {
    return audio().musicFile;
}

} // namespace engine
