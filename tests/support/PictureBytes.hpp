#pragma once

// Picture files made in the test, for the picture guard and the picture cache: real PNGs of any size built
// with zlib (small files that claim huge pictures, as decompression bombs do), JPEG frame headers, and the
// signatures of formats the game does not show.

#include <cstddef>
#include <cstdint>
#include <string>

namespace test {

// PNG colour types.
enum PngColour : int { kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6 };

// A PNG of `width` x `height` whose pixels are all zero, with valid chunks and checksums. Only the first
// `rows` rows are encoded (all of them when `rows` is negative): a bomb needs a few rows to look real while
// its file stays a few hundred bytes, and a decoder that trusts its header allocates the whole picture first.
std::string zeroPng(std::uint32_t width, std::uint32_t height, int bitDepth = 8, PngColour colour = kRgba,
                    long rows = -1);

// A complete RGBA PNG of `width` x `height` whose pixels are noise from `seed`: it barely compresses, so its
// file is about 4 x width x height bytes, as a photograph's would be.
std::string noisePng(std::uint32_t width, std::uint32_t height, std::uint32_t seed);

// The start of a PNG: signature and an IHDR chunk naming `width` x `height` (8-bit RGBA), nothing after it.
// Enough for whatever reads only the header.
std::string pngHeader(std::uint32_t width, std::uint32_t height);

// A JPEG that names `width` x `height` in a frame header of kind `marker` (0xC0 baseline, 0xC1 extended,
// 0xC2 progressive, 0xC3 lossless, ...) after an APP0 segment, followed by the end of the image: readable
// up to its size, never decodable.
std::string jpegWithFrame(unsigned char marker, int width, int height);

// A grey progressive JPEG of `width` x `height` that decodes: a first DC scan, then `acScans` scans of the
// same AC band that are each one run of empty blocks (about 16 bytes a scan, whatever the size), the way a
// file of tens of thousands of scans makes the decoder walk every block tens of thousands of times.
std::string progressiveJpeg(int width, int height, int acScans);

// `png` with `count` chunks of `type` and `data` (checksums made) after its IHDR.
std::string withChunks(const std::string& png, const char* type, const std::string& data, int count);

// The data of a chunk that holds a keyword and `inflated` zero bytes compressed: zTXt and iCCP take it as
// it is; `itxt` gives the iTXt form (the compression flag set, no language or translated keyword).
std::string compressedChunkData(std::size_t inflated, bool itxt = false);

// zeroPng of `width` x `height`, whose image data goes on after the last row with `surplus` more zero
// bytes in the same deflate stream, at zlib level `level` (9 packs zeros about 1000 to 1, 1 about 230 to 1):
// image data far beyond what the header's rows need.
std::string zeroPngWithSurplus(std::uint32_t width, std::uint32_t height, std::size_t surplus, int level = 9);

} // namespace test
