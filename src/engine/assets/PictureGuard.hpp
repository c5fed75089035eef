#pragma once

#include "engine/assets/PictureHeader.hpp"

#include <cstddef>
#include <string>

namespace engine {

// How many times slower a sanitizer build runs the engine's own code: time budgets scale by it, so the same
// pictures pass in the tests of every build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr double kInstrumentedSlowdown = 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr double kInstrumentedSlowdown = 8;
#else
inline constexpr double kInstrumentedSlowdown = 1;
#endif
#else
inline constexpr double kInstrumentedSlowdown = 1;
#endif

// The budget of every picture the game decodes, downloaded or shipped, in pixels and in decode work. A
// 1024 x 614 screen shows 0.63 million pixels and the largest asset is 512 x 2048 (1 million); a publisher's
// largest plausible picture is a 4K screen export (3840 x 2160, 8.3 million) or a long strip. Decoded, a
// picture takes 4 bytes a pixel, twice that while it is converted; beyond 2048 a side only a copy scaled
// down to that is kept (PictureDecoder), so a large picture costs its decode, not its residency.
struct PictureBudget {
    static constexpr int kMaxSide = 8192;
    static constexpr long long kMaxPixels = 4096LL * 2048; // 8,388,608 pixels: 32 MiB decoded
    // JPEG scans: a baseline picture has 1 (3 when not interleaved), libjpeg's and mozjpeg's progressive
    // scripts 6 to 10, hand-made scripts that split every band of every component a few dozen. Each scan
    // costs a walk over the picture's blocks (about 1 ms at the pixel budget), so 100 scans bound it to a
    // tenth of a second while leaving real encoders ten times the room they use.
    static constexpr long long kMaxJpegScans = 100;
    // PNG chunks the decoder inflates besides the image (zTXt, compressed iTXt, iCCP): a colour profile and
    // a few texts, a few kilobytes each, are what editors write. Their inflated size is not in the file, up
    // to 1032 times the compressed one, so their compressed bytes together are held to what inflates within
    // a tenth of a second.
    static constexpr long long kMaxCompressedChunks = 16;
    static constexpr long long kMaxCompressedChunkBytes = 128 * 1024;
    // PNG image data beyond the most the header's rows can take compressed (zlib's bound for stored, that
    // is uncompressible, rows): a decoder inflates it all, and it inflates to 1032 times its size.
    static constexpr long long kMaxImageDataSurplus = 64 * 1024;
    // PNG pixels as stored: at most 4 bytes a pixel of the budget. The decoder's work grows with them, so a
    // 16-bit picture (8 bytes a pixel with alpha) may have half the pixels; the screen shows 8 bits anyway.
    static constexpr long long kMaxStoredPixelBytes = 4 * kMaxPixels;
    // CPU time a decode may take before it is abandoned (PictureDecoder): the slowest picture within the
    // budget above (8-bit RGBA at the pixel budget, every row Paeth-filtered noise) takes about 0.3 s here.
    // Sanitizer builds run the decode's own code several times slower, so they allow as many times more.
    static constexpr double kMaxDecodeCpuSeconds = 0.4 * kInstrumentedSlowdown;
};

// The guard's verdict on picture bytes, and the decoder's on a picture it could not decode.
enum class PictureVerdict {
    // A PNG or JPEG of a known size within the budget: the only pictures that may be decoded.
    Accepted,
    // A picture beyond the budget in pixels or in decode work, or whose decode ran past its time budget:
    // the same bytes will be refused again, so fetching them again is of no use.
    Refused,
    // Bytes that are not a PNG or JPEG whose header gives its size, or a picture that did not decode (cut
    // short, damaged): fetching it again may give a good one.
    Unreadable,
};

// What the guard says about picture bytes, from the bytes alone (nothing is inflated or decoded).
struct PictureCheck {
    // The header as read; its format is Unknown when the bytes are not a PNG or JPEG whose size it gives.
    PictureHeader header;
    PictureVerdict verdict = PictureVerdict::Unreadable;
    // verdict == Accepted.
    bool accepted = false;
    // Why the bytes were refused or are unreadable, for a log line; "" when accepted.
    std::string refusal;
};

// The one gate before any decode: refuses what is not a PNG or JPEG of a known size, or is beyond
// PictureBudget on a side, in area or in decode work (JPEG scans; PNG compressed chunks and image data, as
// their lengths say). A PNG cut short inside a chunk other than its image data is unreadable: the decoder
// would read or skip it by its length, up to 2 GiB.
PictureCheck checkPicture(const void* data, std::size_t size);

} // namespace engine
