/*
 * Lets the page's Module.habitSounds decode sound files and wraps the resulting samples as WAV
 * files in memory. A decode is started with the wanted rate and channel count, polled by its id,
 * then either taken or forgotten. The wanted format is remembered per id between start and take,
 * because the WAV header needs it and the page is asked only for the number of frames.
 */
#include "engine/platform/web/BrowserSounds.hpp"

#include "engine/audio/SoundOffload.hpp"

#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <map>

// clang-format off
EM_JS(int, habit_sounds_available, (), { return Module.habitSounds.available() ? 1 : 0; });
EM_JS(int, habit_sounds_start, (const char* bytes, int size, int rate, int channels, double maxBytes), {
    return Module.habitSounds.start(HEAPU8.subarray(bytes, bytes + size), rate, channels, maxBytes);
});
EM_JS(int, habit_sounds_poll, (int id), { return Module.habitSounds.poll(id); });
EM_JS(int, habit_sounds_frames, (int id), { return Module.habitSounds.frames(id); });
EM_JS(void, habit_sounds_take, (int id, void* samples), { Module.habitSounds.take(id, samples); });
EM_JS(void, habit_sounds_forget, (int id), { Module.habitSounds.forget(id); });
// clang-format on

namespace engine {

namespace {

constexpr std::size_t kWavHeaderBytes = 44;
// A decoded sound held whole must stay bounded (10 minutes of 48 kHz stereo is 110 MB): a longer one is
// left to the mixer, as without the browser's decoder.
constexpr std::size_t kMaxSampleBytes = 128u << 20;

// WAV numbers are stored low byte first, whatever the byte order of the machine: 0x1234 becomes 34
// 12.
void put16(char* at, std::uint16_t value) {
    at[0] = static_cast<char>(value & 0xff);
    at[1] = static_cast<char>(value >> 8);
}

// The low half goes first, for the same order: 48000 (0x0000BB80) becomes 80 BB 00 00.
void put32(char* at, std::uint32_t value) {
    put16(at, static_cast<std::uint16_t>(value & 0xffff));
    put16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

// The canonical 44-byte header of a 16-bit PCM WAV file.
void writeWavHeader(char* at, int rate, int channels, std::uint32_t sampleBytes) {
    std::memcpy(at, "RIFF", 4);
    // The RIFF size leaves out its own 8 bytes ("RIFF" and this number), so it is 36 plus the
    // samples.
    put32(at + 4, static_cast<std::uint32_t>(kWavHeaderBytes - 8 + sampleBytes));
    std::memcpy(at + 8, "WAVEfmt ", 8);
    put32(at + 16, 16);
    put16(at + 20, 1); // PCM
    put16(at + 22, static_cast<std::uint16_t>(channels));
    put32(at + 24, static_cast<std::uint32_t>(rate));
    // Bytes per second, at two bytes a sample: 48000 Hz stereo gives 48000 * 2 * 2 = 192000. The
    // limits in start keep this product at 3072000 or less.
    put32(at + 28, static_cast<std::uint32_t>(rate * channels * 2));
    put16(at + 32, static_cast<std::uint16_t>(channels * 2));
    put16(at + 34, 16);
    std::memcpy(at + 36, "data", 4);
    put32(at + 40, sampleBytes);
}

class BrowserSoundDecoder final : public SoundOffload {
public:
    int start(const std::vector<char>& bytes, int rate, int channels) override {
        if (channels < 1 || channels > 8 || rate < 8000 || rate > 192000)
            return 0;
        const int id = habit_sounds_start(bytes.data(), static_cast<int>(bytes.size()), rate, channels,
                                          static_cast<double>(kMaxSampleBytes));
        // Only a positive id is remembered; for any other the answer is passed on and nothing is
        // left to forget.
        if (id > 0)
            formats_[id] = Format{rate, channels};
        return id;
    }
    State poll(int id) override {
        switch (habit_sounds_poll(id)) {
        case 0:
            return State::Pending;
        case 1:
            return State::Decoded;
        default:
            return State::Failed;
        }
    }
    // Gives the whole WAV file, or an empty vector when the id is unknown, no frames came out or
    // the samples exceed the limit. The id is spent in each case, so a second take of it gives an
    // empty vector.
    std::vector<char> take(int id) override {
        std::vector<char> wav;
        const auto format = formats_.find(id);
        const long frames = habit_sounds_frames(id);
        if (format != formats_.end() && frames > 0) {
            const int channels = format->second.channels;
            // Ten seconds of 48 kHz stereo are 480000 frames, so 480000 * 2 * 2 = 1920000 bytes,
            // and the file is 1920044 with its header.
            const std::size_t sampleBytes =
                static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels) * 2;
            if (sampleBytes <= kMaxSampleBytes) {
                wav.resize(kWavHeaderBytes + sampleBytes);
                writeWavHeader(wav.data(), format->second.rate, channels,
                               static_cast<std::uint32_t>(sampleBytes));
                // The samples go straight in behind the header. The page is told no length, so the
                // vector must have its full size before this call.
                habit_sounds_take(id, wav.data() + kWavHeaderBytes);
            }
        }
        // Comes last, since the format entry and the page's samples are both needed until here.
        forget(id);
        return wav;
    }
    void forget(int id) override {
        formats_.erase(id);
        habit_sounds_forget(id);
    }

private:
    // What each decode was asked for.
    struct Format {
        int rate;
        int channels;
    };
    std::map<int, Format> formats_;
};

} // namespace

// The one decoder lives until the program ends, so the caller must not delete it.
SoundOffload* browserSoundDecoder() {
    static BrowserSoundDecoder decoder;
    return habit_sounds_available() ? &decoder : nullptr;
}

} // namespace engine
