#include "engine/audio/SdlMixerBackend.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/audio/SilentAudioBackend.hpp"
#include "engine/base/Log.hpp"
#include "engine/base/RegularFile.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>

namespace engine {
namespace {

constexpr int CHANNELS = 32;

int mixerVolume(float volume) {
    return static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f);
}

} // namespace

std::unique_ptr<AudioBackend> SdlMixerBackend::create() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log("audio: no audio system (%s); playing silently", SDL_GetError());
        return std::make_unique<SilentAudioBackend>();
    }
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        log("audio: cannot open the audio device (%s); playing silently", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::make_unique<SilentAudioBackend>();
    }
    Mix_AllocateChannels(CHANNELS);
    return std::unique_ptr<AudioBackend>(new SdlMixerBackend());
}

SdlMixerBackend::~SdlMixerBackend() {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    if (music_)
        Mix_FreeMusic(music_);
    for (auto& [path, chunk] : chunks_)
        Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* SdlMixerBackend::chunkFor(const std::string& fullPath) {
    auto it = chunks_.find(fullPath);
    if (it != chunks_.end())
        return it->second;
    // Read as any file is (a regular file within the limit); the mixer decodes the chunk whole, so the bytes
    // are not needed afterwards.
    const FileRead read = readRegularFile(fullPath, kMaxAssetFileBytes);
    if (!read.ok()) {
        log("audio: %s %s", fullPath.c_str(), read.reason().c_str());
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(read.bytes.data(), static_cast<int>(read.bytes.size()));
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!chunk) {
        log("audio: cannot decode %s (%s)", fullPath.c_str(), Mix_GetError());
        return nullptr;
    }
    chunks_.emplace(fullPath, chunk);
    return chunk;
}

void SdlMixerBackend::forget(int id) {
    auto it = channelOfId_.find(id);
    if (it == channelOfId_.end())
        return;
    idOfChannel_.erase(it->second);
    channelOfId_.erase(it);
}

bool SdlMixerBackend::play(int id, const std::string& fullPath, bool loop, float volume) {
    Mix_Chunk* chunk = chunkFor(fullPath);
    if (!chunk)
        return false;
    int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0) {
        log("audio: no free channel for %s", fullPath.c_str());
        return false;
    }
    // The channel may still be booked for a sound that ended since the last update.
    auto previous = idOfChannel_.find(channel);
    if (previous != idOfChannel_.end())
        forget(previous->second);
    Mix_Volume(channel, mixerVolume(volume));
    channelOfId_[id] = channel;
    idOfChannel_[channel] = id;
    return true;
}

void SdlMixerBackend::stop(int id) {
    auto it = channelOfId_.find(id);
    if (it == channelOfId_.end())
        return;
    Mix_HaltChannel(it->second);
    forget(id);
}

void SdlMixerBackend::pause(int id) {
    auto it = channelOfId_.find(id);
    if (it != channelOfId_.end())
        Mix_Pause(it->second);
}

void SdlMixerBackend::resume(int id) {
    auto it = channelOfId_.find(id);
    if (it != channelOfId_.end())
        Mix_Resume(it->second);
}

AudioState SdlMixerBackend::state(int id) const {
    auto it = channelOfId_.find(id);
    if (it == channelOfId_.end())
        return AudioState::ERROR;
    if (Mix_Paused(it->second))
        return AudioState::PAUSED;
    return Mix_Playing(it->second) ? AudioState::PLAYING : AudioState::ERROR;
}

void SdlMixerBackend::pauseAll() {
    for (auto& [id, channel] : channelOfId_)
        Mix_Pause(channel);
}

void SdlMixerBackend::resumeAll() {
    for (auto& [id, channel] : channelOfId_)
        Mix_Resume(channel);
}

void SdlMixerBackend::stopAll() {
    for (auto& [id, channel] : channelOfId_)
        Mix_HaltChannel(channel);
    channelOfId_.clear();
    idOfChannel_.clear();
}

void SdlMixerBackend::uncacheAll() {
    stopAll();
    for (auto& [path, chunk] : chunks_)
        Mix_FreeChunk(chunk);
    chunks_.clear();
}

void SdlMixerBackend::uncacheUnused() {
    std::vector<Mix_Chunk*> used;
    for (const auto& [id, channel] : channelOfId_)
        if (Mix_Playing(channel) || Mix_Paused(channel))
            used.push_back(Mix_GetChunk(channel));
    for (auto it = chunks_.begin(); it != chunks_.end();) {
        if (std::find(used.begin(), used.end(), it->second) == used.end()) {
            Mix_FreeChunk(it->second);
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
    music_ = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
    if (!music_) {
        log("audio: cannot decode music %s (%s)", fullPath.c_str(), Mix_GetError());
        musicBytes_.clear();
        return false;
    }
    if (Mix_PlayMusic(music_, loop ? -1 : 1) != 0) {
        log("audio: cannot play music %s (%s)", fullPath.c_str(), Mix_GetError());
        Mix_FreeMusic(music_);
        music_ = nullptr;
        musicBytes_.clear();
        return false;
    }
    musicPaused_ = false;
    return true;
}

void SdlMixerBackend::pauseMusic() {
    if (music_) {
        Mix_PauseMusic();
        musicPaused_ = true;
    }
}

void SdlMixerBackend::resumeMusic() {
    if (music_) {
        Mix_ResumeMusic();
        musicPaused_ = false;
    }
}

void SdlMixerBackend::stopMusic() {
    if (!music_)
        return;
    Mix_HaltMusic();
    Mix_FreeMusic(music_);
    music_ = nullptr;
    musicBytes_.clear();
    musicPaused_ = false;
}

void SdlMixerBackend::setMusicVolume(float volume) {
    Mix_VolumeMusic(mixerVolume(volume));
}

bool SdlMixerBackend::isMusicPlaying() const {
    return music_ && !musicPaused_ && Mix_PlayingMusic();
}

void SdlMixerBackend::update(float) {
    for (auto it = channelOfId_.begin(); it != channelOfId_.end();) {
        if (!Mix_Playing(it->second) && !Mix_Paused(it->second)) {
            idOfChannel_.erase(it->second);
            it = channelOfId_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace engine
