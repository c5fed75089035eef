#pragma once

#include "engine/assets/PictureHeader.hpp"

#include <cstddef>
#include <cstdint>

namespace engine {

// What decoding picture bytes would cost beyond their pixel count, read from the bytes alone (nothing is
// inflated or decoded): the parts of a file that make a decoder work without adding pixels.
struct PictureWork {
    // JPEG: the scans (start-of-scan markers up to the end of the image, found as the decoder finds them).
    // Each scan makes the decoder walk every block of the components it covers.
    long long scans = 0;
    // PNG: the compressed ancillary chunks the decoder inflates (zTXt, compressed iTXt, iCCP), and their
    // compressed bytes together, as their lengths say.
    long long compressedChunks = 0;
    std::uint64_t compressedChunkBytes = 0;
    // PNG: the compressed image data (IDAT) as the chunks' lengths say, and the most that a deflate stream
    // of the rows the header needs can take, uncompressible rows included.
    std::uint64_t imageDataBytes = 0;
    std::uint64_t imageDataBound = 0;
    // PNG: the bytes of the pixels as stored (16-bit samples take twice the room of 8-bit ones), which the
    // decoder inflates and unfilters whatever the size it hands out.
    std::uint64_t storedPixelBytes = 0;
    // PNG: the type of a chunk other than IDAT whose length runs past the end of the bytes ("" when none).
    // The decoder reads (or skips) a chunk by its length, so a cut one costs what its length says.
    char cutChunk[5] = {};
};

// Reads the work of a PNG or JPEG whose header was read as `header`; all zero for other bytes.
PictureWork readPictureWork(const void* data, std::size_t size, const PictureHeader& header);

} // namespace engine
