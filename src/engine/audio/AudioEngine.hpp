#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {

// The sound of the game, behind one facade with two backends: SDL_mixer playing the real files, and a silent
// one (headless) that keeps the same ids and states. Every call is traced (`sound`, `effects`, `music`).
class AudioBackend;

enum class AudioState { ERROR, INITIALIZING, PLAYING, PAUSED };

class AudioEngine {
public:
    static constexpr int INVALID_AUDIO_ID = -1;
    // Plays a file once or looped at a volume 0..1 (clamped); returns its id. Ids count up from 0 and are
    // never reused in a run. A file that is missing or cannot be played is traced and logged and still gets
    // an id, one that has finished already (state ERROR), so callers that keep ids behave the same either
    // way. A finished sound frees its id.
    static int play2d(const std::string& file, bool loop = false, float volume = 1.0f);
    static void stop(int audioId);
    static void pause(int audioId);
    static void resume(int audioId);
    // Pauses every sound, but for those played once that started in this same frame: they play out (the
    // click of the button that asked for the pause). SimpleAudio::pauseAllEffects does the same.
    static void pauseAll();
    static void resumeAll();
    static void stopAll();
    static AudioState getState(int audioId);
    // Drops cached sounds (they are loaded again on the next play).
    static void uncacheAll();
    // Drops the cached sounds that nothing plays now (the frame loop's call when a scene has gone: its
    // sounds are decoded whole and large); what plays on is kept.
    static void uncacheUnused();

    // The backend: SDL_mixer or silent. Installed by the frame loop; silent until then.
    static void setBackend(std::unique_ptr<AudioBackend> backend);
    // Leaves the backend's opening (an audio device, its library) for later: it is opened by the first call
    // that needs it, or by openPendingBackend, whichever comes first; until then the silent backend stands in
    // (there is nothing to play yet). A window opens it after its first frame, so the device does not hold
    // up the first picture.
    static void setBackendOpener(std::function<std::unique_ptr<AudioBackend>()> open);
    static void openPendingBackend();
    static AudioBackend& backend();
    // Advances the silent backend's clock (finished sounds free their ids); called by the frame loop.
    static void update(float dt);
    // Back to the state at launch, without a trace line: the silent backend (so nothing plays any more),
    // ids from 0 again, no music file, full music volume.
    static void reset();
};

// The simple effect channel: pause, resume and stop every effect at once.
class SimpleAudio {
public:
    static void pauseAllEffects();
    static void resumeAllEffects();
    static void stopAllEffects();
};

// The background music: one looping track.
class MusicPlayer {
public:
    static void playBackgroundMusic(const std::string& file, bool loop = true);
    static void pauseBackgroundMusic();
    static void resumeBackgroundMusic();
    static void stopBackgroundMusic();
    static void setBackgroundMusicVolume(float volume);
    static float getBackgroundMusicVolume();
    static bool isBackgroundMusicPlaying();
    static const std::string& currentFile();
};

} // namespace engine
