#include "engine/audio/SdlMixerBackend.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/audio/MixerLibrary.hpp"
#include "engine/audio/SilentAudioBackend.hpp"
#include "engine/base/Log.hpp"
#include "engine/base/RegularFile.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define HABITGAME_NO_SOUND_THREADS 1
#endif

namespace engine {
namespace {

constexpr int CHANNELS = 32;

int mixerVolume(float volume) {
    return static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f);
}

// The mixer sets up a file type's decoder the first time it meets the type, without a lock: one file is
// opened for decoding at a time, on whichever thread.
std::mutex& decoderSetUp() {
    static std::mutex lock;
    return lock;
}

// Decodes a sound file's bytes into the device's format. Runs on any thread: it touches only the bytes and
// the mixer's decoders (its error text is per thread); the log is written by the thread that takes it. The
// mixer holds the audio device's lock while it decodes a compressed file, so a decoding still blocks the
// device's thread and, if it calls into the mixer then, the main thread, as it did when the main thread
// decoded; the frame that plays the sound no longer waits for it.
SdlMixerBackend::Decoded decode(const MixerLibrary& mix, const std::vector<char>& bytes) {
    std::lock_guard<std::mutex> setUp(decoderSetUp());
    SdlMixerBackend::Decoded decoded;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    decoded.chunk = rw ? mix.Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!decoded.chunk)
        decoded.error = SDL_GetError();
    return decoded;
}

// The decoding of a file on a thread of its own (or, where no thread can be made, done now).
std::future<SdlMixerBackend::Decoded> decodeAhead(const MixerLibrary& mix, std::vector<char> bytes) {
#ifndef HABITGAME_NO_SOUND_THREADS
    try {
        return std::async(std::launch::async, [&mix, bytes = std::move(bytes)] {
            SdlMixerBackend::Decoded decoded = decode(mix, bytes);
            // The thread ends with the decoding: SDL's data for it (its error text) goes with it.
            SDL_TLSCleanup();
            return decoded;
        });
    } catch (const std::system_error&) {
    }
#endif
    std::promise<SdlMixerBackend::Decoded> done;
    done.set_value(decode(mix, bytes));
    return done.get_future();
}

bool hasEnded(const std::future<SdlMixerBackend::Decoded>& decoding) {
    return decoding.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

std::unique_ptr<AudioBackend> SdlMixerBackend::create() {
    return create(mixerLibrary());
}

std::unique_ptr<AudioBackend> SdlMixerBackend::create(const MixerLibrary& mixer) {
    return create(mixer, nullptr);
}

std::unique_ptr<AudioBackend> SdlMixerBackend::create(const MixerLibrary& mixer, SoundOffload* offload) {
    if (!mixer.loaded()) {
        log("audio: no SDL_mixer (%s); playing silently", mixer.problem.c_str());
        return std::make_unique<SilentAudioBackend>();
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log("audio: no audio system (%s); playing silently", SDL_GetError());
        return std::make_unique<SilentAudioBackend>();
    }
    mixer.Mix_Init(MIX_INIT_MP3);
    if (mixer.Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        log("audio: cannot open the audio device (%s); playing silently", SDL_GetError());
        mixer.Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::make_unique<SilentAudioBackend>();
    }
    mixer.Mix_AllocateChannels(CHANNELS);
    // SDL picks its sample converters on first use, without a lock; files are decoded on other threads, so
    // they are picked here, once, by building one conversion (format, channels and rate).
    SDL_AudioCVT conversion;
    SDL_BuildAudioCVT(&conversion, AUDIO_S16, 1, 22050, AUDIO_F32, 2, 44100);
    std::unique_ptr<SdlMixerBackend> backend(new SdlMixerBackend(mixer, offload));
    // The offload decodes to what the device plays, so the mixer converts nothing.
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (mixer.Mix_QuerySpec(&rate, &format, &channels) != 0) {
        backend->deviceRate_ = rate;
        backend->deviceChannels_ = channels;
    }
    return backend;
}

SdlMixerBackend::~SdlMixerBackend() {
    waiting_.clear();
    for (const auto& [path, offloaded] : offloaded_)
        offload_->forget(offloaded.id);
    offloaded_.clear();
    takeDecoded(true);
    mix_.Mix_HaltChannel(-1);
    mix_.Mix_HaltMusic();
    if (music_)
        mix_.Mix_FreeMusic(music_);
    for (auto& [path, chunk] : chunks_)
        mix_.Mix_FreeChunk(chunk);
    mix_.Mix_CloseAudio();
    mix_.Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlMixerBackend::keep(const std::string& fullPath, Decoded decoded) {
    if (!decoded.chunk) {
        log("audio: cannot decode %s (%s)", fullPath.c_str(), decoded.error.c_str());
        return false;
    }
    auto [it, added] = chunks_.emplace(fullPath, decoded.chunk);
    if (!added)
        mix_.Mix_FreeChunk(decoded.chunk);
    return true;
}

void SdlMixerBackend::ended(const std::string& fullPath, Decoded decoded) {
    if (!keep(fullPath, std::move(decoded)))
        std::erase_if(waiting_, [&](const Waiting& w) { return w.path == fullPath; });
}

bool SdlMixerBackend::isDecoding(const std::string& fullPath) const {
    return decoding_.count(fullPath) || offloaded_.count(fullPath);
}

void SdlMixerBackend::takeOffloaded(bool wait) {
    for (auto it = offloaded_.begin(); it != offloaded_.end();) {
        const SoundOffload::State state = offload_->poll(it->second.id);
        if (state == SoundOffload::State::Pending && !wait) {
            ++it;
            continue;
        }
        Decoded decoded;
        if (state == SoundOffload::State::Decoded) {
            const std::vector<char> wav = offload_->take(it->second.id);
            if (!wav.empty())
                decoded = decode(mix_, wav);
        } else {
            offload_->forget(it->second.id);
        }
        // Not decoded there: the mixer decodes the file itself, and says why when it cannot either.
        if (!decoded.chunk)
            decoded = decode(mix_, it->second.bytes);
        const std::string path = it->first;
        it = offloaded_.erase(it);
        ended(path, std::move(decoded));
    }
}

void SdlMixerBackend::takeDecoded(bool wait) {
    for (auto it = decoding_.begin(); it != decoding_.end();) {
        if (wait || hasEnded(it->second)) {
            const std::string path = it->first;
            Decoded decoded = it->second.get();
            it = decoding_.erase(it);
            ended(path, std::move(decoded));
        } else {
            ++it;
        }
    }
    if (offload_)
        takeOffloaded(wait);
    // In the order they were played, so sounds played together start together.
    std::vector<Waiting> stillWaiting;
    for (Waiting& w : waiting_) {
        if (w.paused || isDecoding(w.path)) {
            stillWaiting.push_back(std::move(w));
            continue;
        }
        auto chunk = chunks_.find(w.path);
        if (chunk != chunks_.end())
            startChannel(w.id, chunk->second, w.path, w.loop, w.volume);
    }
    waiting_ = std::move(stillWaiting);
}

void SdlMixerBackend::finishDecoding() {
    takeDecoded(true);
}

SdlMixerBackend::Waiting* SdlMixerBackend::waitingSound(int id) {
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [id](const Waiting& w) { return w.id == id; });
    return it == waiting_.end() ? nullptr : &*it;
}

void SdlMixerBackend::forget(int id) {
    auto it = channelOfId_.find(id);
    if (it == channelOfId_.end())
        return;
    idOfChannel_.erase(it->second);
    channelOfId_.erase(it);
}

bool SdlMixerBackend::startChannel(int id, Mix_Chunk* chunk, const std::string& fullPath, bool loop,
                                   float volume) {
    int channel = mix_.Mix_PlayChannelTimed(-1, chunk, loop ? -1 : 0, -1);
    if (channel < 0) {
        log("audio: no free channel for %s", fullPath.c_str());
        return false;
    }
    // The channel may still be booked for a sound that ended since the last update.
    auto previous = idOfChannel_.find(channel);
    if (previous != idOfChannel_.end())
        forget(previous->second);
    mix_.Mix_Volume(channel, mixerVolume(volume));
    channelOfId_[id] = channel;
    idOfChannel_[channel] = id;
    return true;
}

bool SdlMixerBackend::play(int id, const std::string& fullPath, bool loop, float volume) {
    if (auto cached = chunks_.find(fullPath); cached != chunks_.end())
        return startChannel(id, cached->second, fullPath, loop, volume);
    if (!isDecoding(fullPath)) {
        // Read as any file is (a regular file within the limit), here, so a missing file fails at once; the
        // mixer decodes the chunk whole, so the bytes are not needed afterwards.
        FileRead read = readRegularFile(fullPath, kMaxAssetFileBytes);
        if (!read.ok()) {
            log("audio: %s %s", fullPath.c_str(), read.reason().c_str());
            return false;
        }
        if (const int offloadId = offload_ ? offload_->start(read.bytes, deviceRate_, deviceChannels_) : 0) {
            offloaded_.emplace(fullPath, Offloaded{offloadId, std::move(read.bytes)});
            waiting_.push_back(Waiting{id, fullPath, loop, volume, false});
            return true;
        }
        std::future<Decoded> decoding = decodeAhead(mix_, std::move(read.bytes));
        if (hasEnded(decoding)) {
            // Decoded on this thread (no thread for it).
            if (!keep(fullPath, decoding.get()))
                return false;
            return startChannel(id, chunks_[fullPath], fullPath, loop, volume);
        }
        decoding_.emplace(fullPath, std::move(decoding));
    }
    waiting_.push_back(Waiting{id, fullPath, loop, volume, false});
    return true;
}

void SdlMixerBackend::stop(int id) {
    std::erase_if(waiting_, [id](const Waiting& w) { return w.id == id; });
    auto it = channelOfId_.find(id);
    if (it == channelOfId_.end())
        return;
    mix_.Mix_HaltChannel(it->second);
    forget(id);
}

void SdlMixerBackend::pause(int id) {
    if (Waiting* w = waitingSound(id))
        w->paused = true;
    auto it = channelOfId_.find(id);
    if (it != channelOfId_.end())
        mix_.Mix_Pause(it->second);
}

void SdlMixerBackend::resume(int id) {
    if (Waiting* w = waitingSound(id))
        w->paused = false;
    auto it = channelOfId_.find(id);
    if (it != channelOfId_.end())
        mix_.Mix_Resume(it->second);
}

AudioState SdlMixerBackend::state(int id) const {
    for (const Waiting& w : waiting_)
        if (w.id == id)
            return w.paused ? AudioState::PAUSED : AudioState::PLAYING;
    auto it = channelOfId_.find(id);
    if (it == channelOfId_.end())
        return AudioState::ERROR;
    if (mix_.Mix_Paused(it->second))
        return AudioState::PAUSED;
    return mix_.Mix_Playing(it->second) ? AudioState::PLAYING : AudioState::ERROR;
}

void SdlMixerBackend::pauseAll() {
    for (Waiting& w : waiting_)
        w.paused = true;
    for (auto& [id, channel] : channelOfId_)
        mix_.Mix_Pause(channel);
}

void SdlMixerBackend::resumeAll() {
    for (Waiting& w : waiting_)
        w.paused = false;
    for (auto& [id, channel] : channelOfId_)
        mix_.Mix_Resume(channel);
}

void SdlMixerBackend::stopAll() {
    waiting_.clear();
    for (auto& [id, channel] : channelOfId_)
        mix_.Mix_HaltChannel(channel);
    channelOfId_.clear();
    idOfChannel_.clear();
}

void SdlMixerBackend::uncacheAll() {
    stopAll();
    takeDecoded(true);
    for (auto& [path, chunk] : chunks_)
        mix_.Mix_FreeChunk(chunk);
    chunks_.clear();
}

void SdlMixerBackend::uncacheUnused() {
    std::vector<Mix_Chunk*> used;
    for (const auto& [id, channel] : channelOfId_)
        if (mix_.Mix_Playing(channel) || mix_.Mix_Paused(channel))
            used.push_back(mix_.Mix_GetChunk(channel));
    // A sound paused before it started still needs its file.
    const auto waitedFor = [this](const std::string& path) {
        return std::any_of(waiting_.begin(), waiting_.end(),
                           [&](const Waiting& w) { return w.path == path; });
    };
    for (auto it = chunks_.begin(); it != chunks_.end();) {
        if (std::find(used.begin(), used.end(), it->second) == used.end() && !waitedFor(it->first)) {
            mix_.Mix_FreeChunk(it->second);
            it = chunks_.erase(it);
        } else {
            ++it;
        }
    }
}

bool SdlMixerBackend::playMusic(const std::string& fullPath, bool loop) {
    stopMusic();
    FileRead read = readRegularFile(fullPath, kMaxAssetFileBytes);
    if (!read.ok()) {
        log("audio: %s %s", fullPath.c_str(), read.reason().c_str());
        return false;
    }
    // The music stream decodes as it plays: its bytes live as long as it does.
    musicBytes_ = std::move(read.bytes);
    SDL_RWops* rw = SDL_RWFromConstMem(musicBytes_.data(), static_cast<int>(musicBytes_.size()));
    {
        std::lock_guard<std::mutex> setUp(decoderSetUp());
        music_ = rw ? mix_.Mix_LoadMUS_RW(rw, 1) : nullptr;
    }
    if (!music_) {
        log("audio: cannot decode music %s (%s)", fullPath.c_str(), SDL_GetError());
        musicBytes_.clear();
        return false;
    }
    if (mix_.Mix_PlayMusic(music_, loop ? -1 : 1) != 0) {
        log("audio: cannot play music %s (%s)", fullPath.c_str(), SDL_GetError());
        mix_.Mix_FreeMusic(music_);
        music_ = nullptr;
        musicBytes_.clear();
        return false;
    }
    musicPaused_ = false;
    return true;
}

void SdlMixerBackend::pauseMusic() {
    if (music_) {
        mix_.Mix_PauseMusic();
        musicPaused_ = true;
    }
}

void SdlMixerBackend::resumeMusic() {
    if (music_) {
        mix_.Mix_ResumeMusic();
        musicPaused_ = false;
    }
}

void SdlMixerBackend::stopMusic() {
    if (!music_)
        return;
    mix_.Mix_HaltMusic();
    mix_.Mix_FreeMusic(music_);
    music_ = nullptr;
    musicBytes_.clear();
    musicPaused_ = false;
}

void SdlMixerBackend::setMusicVolume(float volume) {
    mix_.Mix_VolumeMusic(mixerVolume(volume));
}

bool SdlMixerBackend::isMusicPlaying() const {
    return music_ && !musicPaused_ && mix_.Mix_PlayingMusic();
}

void SdlMixerBackend::dropLateSounds(float dt) {
    std::erase_if(waiting_, [&](Waiting& w) {
        if (w.loop || w.paused || !offloaded_.count(w.path))
            return false;
        w.waited = w.waited < 0 ? 0 : w.waited + dt;
        if (w.waited <= kLateStartSeconds)
            return false;
        if (droppedLate_++ == 0)
            log("audio: %s was not decoded within %.1f s; sounds played once that wait longer are dropped",
                w.path.c_str(), static_cast<double>(kLateStartSeconds));
        return true;
    });
}

void SdlMixerBackend::update(float dt) {
    takeDecoded(false);
    dropLateSounds(dt);
    for (auto it = channelOfId_.begin(); it != channelOfId_.end();) {
        if (!mix_.Mix_Playing(it->second) && !mix_.Mix_Paused(it->second)) {
            idOfChannel_.erase(it->second);
            it = channelOfId_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace engine
