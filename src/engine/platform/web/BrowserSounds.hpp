#pragma once

namespace engine {

class SoundOffload;

// The browser's own sound decoder (Web Audio's decodeAudioData, which decodes off the main thread;
// web/sounds.pre.js) as the mixer's SoundOffload, so that no frame waits for a sound file to decode. Null
// where the browser lacks it: sounds then decode in the mixer, as before.
SoundOffload* browserSoundDecoder();

} // namespace engine
