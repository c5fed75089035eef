/*
 * Measures a sound's playing time from its headers. The bytes are tried as WAV first, where the
 * time is the data size over the byte rate, and then as MPEG audio, where the frames' times are
 * added up. The file version reads the whole file and passes its bytes down the same path.
 */
#include "engine/audio/SoundDuration.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/base/RegularFile.hpp"

#include <cstdint>
#include <cstring>
#include <span>

namespace engine {
namespace {

using Bytes = std::span<const unsigned char>;

// Least significant byte first: 44 AC 00 00 (hex) gives 44100. The top byte is widened before its
// shift, as a value of 128 or more would overflow a signed int.
uint32_t readLE32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

std::optional<double> wavDuration(Bytes b) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    uint32_t byteRate = 0;
    std::size_t pos = 12;
    while (pos + 8 <= b.size()) {
        uint32_t chunkSize = readLE32(b.data() + pos + 4);
        const unsigned char* body = b.data() + pos + 8;
        // The byte rate lies 8 bytes into the chunk body, so the 16 bytes of basic format fields
        // must be inside the buffer before it is read.
        if (std::memcmp(b.data() + pos, "fmt ", 4) == 0 && chunkSize >= 16 && pos + 8 + 16 <= b.size()) {
            byteRate = readLE32(body + 8);
        } else if (std::memcmp(b.data() + pos, "data", 4) == 0) {
            // Without a byte rate from an earlier format chunk there is nothing to divide by.
            if (byteRate == 0)
                return std::nullopt;
            std::size_t available = b.size() - (pos + 8);
            // A declared size beyond the end of the file is cut to the bytes present. At 176400
            // bytes per second, 88200 bytes give 0.5 s.
            std::size_t dataSize = chunkSize < available ? chunkSize : available;
            return double(dataSize) / byteRate;
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        pos += 8 + std::size_t(chunkSize) + (chunkSize & 1);
    }
    return std::nullopt;
}

struct MpegFrame {
    std::size_t length = 0;
    int samples = 0;
    int sampleRate = 0;
};

// Decodes the 4-byte MPEG audio frame header at p; nothing when it is not one.
std::optional<MpegFrame> mpegFrame(const unsigned char* p) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    int version = (p[1] >> 3) & 3; // 0: MPEG 2.5, 2: MPEG 2, 3: MPEG 1
    int layer = (p[1] >> 1) & 3;   // 1: III, 2: II, 3: I
    int bitrateIndex = (p[2] >> 4) & 0xF;
    int rateIndex = (p[2] >> 2) & 3;
    int padding = (p[2] >> 1) & 1;
    // Refuses reserved values and bitrates that give no frame length. This also keeps the table
    // indexes below in range, since layer - 1 and rateIndex can then only be 0 to 2.
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    static constexpr int kbpsV1[3][16] = {
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},     // layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},    // layer II
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}, // layer I
    };
    static constexpr int kbpsV2[3][16] = {
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    };
    static constexpr int ratesV1[3] = {44100, 48000, 32000};
    bool mpeg1 = version == 3;
    int layerRow = layer - 1;
    int bitrate = (mpeg1 ? kbpsV1 : kbpsV2)[layerRow][bitrateIndex] * 1000;
    // MPEG 2 halves the MPEG 1 rate and 2.5 quarters it: 44100 becomes 22050 or 11025.
    int sampleRate = ratesV1[rateIndex] / (mpeg1 ? 1 : version == 2 ? 2 : 4);
    MpegFrame frame;
    frame.sampleRate = sampleRate;
    if (layer == 3) {
        frame.samples = 384;
        frame.length = std::size_t((12 * bitrate / sampleRate + padding) * 4);
    } else if (layer == 2) {
        frame.samples = 1152;
        frame.length = std::size_t(144 * bitrate / sampleRate + padding);
    } else {
        frame.samples = mpeg1 ? 1152 : 576;
        // The division drops the fraction: MPEG 1 layer III at 128 kbps and 44100 Hz gives 417
        // bytes, or 418 with padding.
        frame.length = std::size_t((mpeg1 ? 144 : 72) * bitrate / sampleRate + padding);
    }
    if (frame.length < 4)
        return std::nullopt;
    return frame;
}

std::optional<double> mp3Duration(Bytes b) {
    std::size_t pos = 0;
    if (b.size() >= 10 && std::memcmp(b.data(), "ID3", 3) == 0) {
        // The tag size holds 7 bits per byte: 0, 0, 2, 1 means 2 * 128 + 1 = 257. It leaves out
        // the 10-byte header and the optional 10-byte footer, which are added below.
        std::size_t tagSize = (std::size_t(b[6] & 0x7F) << 21) | (std::size_t(b[7] & 0x7F) << 14) |
                              (std::size_t(b[8] & 0x7F) << 7) | std::size_t(b[9] & 0x7F);
        pos = 10 + tagSize + ((b[5] & 0x10) ? 10 : 0);
    }
    // Find the first frame whose successor is also a frame (or which ends the file), then walk.
    double seconds = 0;
    int frames = 0;
    while (pos + 4 <= b.size()) {
        auto frame = mpegFrame(b.data() + pos);
        if (!frame) {
            if (frames > 0)
                break; // trailing tag or junk after the audio
            ++pos;
            continue;
        }
        // Only the first frame is checked against its successor; when no room is left for another
        // header, it is accepted as it stands.
        if (frames == 0 && pos + frame->length + 4 <= b.size() &&
            !mpegFrame(b.data() + pos + frame->length)) {
            ++pos; // a false sync inside other data
            continue;
        }
        // Each frame adds its own time, 1152 / 44100 or about 0.026 s for example, so a changing
        // bitrate does not distort the sum.
        seconds += double(frame->samples) / frame->sampleRate;
        ++frames;
        pos += frame->length;
    }
    if (frames == 0)
        return std::nullopt;
    return seconds;
}

std::optional<double> durationOf(Bytes bytes) {
    // WAV goes first because its signature is exact, while the MPEG search looks for a frame at
    // every offset.
    if (auto wav = wavDuration(bytes))
        return wav;
    return mp3Duration(bytes);
}

} // namespace

std::optional<double> soundDurationSeconds(const std::vector<unsigned char>& bytes) {
    return durationOf(bytes);
}

std::optional<double> soundFileDurationSeconds(const std::string& fullPath) {
    const FileRead read = readRegularFile(fullPath, kMaxAssetFileBytes);
    if (!read.ok())
        return std::nullopt;
    return durationOf(Bytes(reinterpret_cast<const unsigned char*>(read.bytes.data()), read.bytes.size()));
}

} // namespace engine
