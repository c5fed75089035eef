/*
 * Starts a one-shot effect, reading the sound switch anew at each call.
 */
#include "ui/UiSound.hpp"

#include "app/Util.hpp"
#include "engine/audio/AudioEngine.hpp"

void playEffect(const std::string& file) {
    if (Util::shared()->isBackSound)
        engine::AudioEngine::play2d(file, false, 1.0f);
}
