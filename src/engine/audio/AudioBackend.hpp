#pragma once

#include "engine/audio/AudioEngine.hpp"

#include <string>

namespace engine {

// What the audio engine needs from a sound system. The engine chooses the ids (counting up from 0, never
// reused), resolves file names to full paths and traces every call; a backend only plays.
// Everything runs on the main thread.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    // Starts `fullPath` once or looped at volume 0..1 under `id`. False when it cannot be played
    // (the id then counts as finished at once).
    virtual bool play(int id, const std::string& fullPath, bool loop, float volume) = 0;
    virtual void stop(int id) = 0;
    virtual void pause(int id) = 0;
    virtual void resume(int id) = 0;
    // PLAYING or PAUSED while the sound lives; ERROR once it has finished or was stopped (or never existed).
    virtual AudioState state(int id) const = 0;
    virtual void pauseAll() = 0;
    virtual void resumeAll() = 0;
    virtual void stopAll() = 0;
    // Drops cached sound data (sounds still playing are stopped first where the backend needs that).
    virtual void uncacheAll() {}
    // Drops the cached sound data that no sound playing or paused now uses; nothing stops.
    virtual void uncacheUnused() {}

    // The single music track. playMusic replaces what was playing; false when it cannot be played.
    virtual bool playMusic(const std::string& fullPath, bool loop) = 0;
    virtual void pauseMusic() = 0;
    virtual void resumeMusic() = 0;
    virtual void stopMusic() = 0;
    virtual void setMusicVolume(float volume) = 0;
    virtual bool isMusicPlaying() const = 0;

    // Once a frame: finished sounds free their ids.
    virtual void update(float dt) = 0;
    // A short name for logs ("silent", "sdl_mixer").
    virtual const char* name() const = 0;
};

} // namespace engine
