#pragma once

#include <vector>

namespace engine {

// A decoder outside the program's own threads (the browser's) that the SDL_mixer backend hands sound files
// to when it has no threads to decode them on. It only saves the main thread time: a file it cannot decode
// is decoded again by the mixer, which then gives the verdict and the log line as everywhere else. Without
// one (the desktop, headless runs) nothing changes.
class SoundOffload {
public:
    enum class State { Pending, Decoded, Failed };
    virtual ~SoundOffload() = default;
    // Starts decoding a sound file's bytes to `rate` samples a second on `channels` channels; an id for the
    // calls below, 0 when refused.
    virtual int start(const std::vector<char>& bytes, int rate, int channels) = 0;
    virtual State poll(int id) = 0;
    // The decoded sound as a 16-bit PCM WAV file at the rate and channels asked for (the mixer reads it
    // without decoding or converting); empty when it is not there. The id is forgotten either way.
    virtual std::vector<char> take(int id) = 0;
    // Drops whatever is left of a decode nobody wants any more.
    virtual void forget(int id) = 0;
};

} // namespace engine
