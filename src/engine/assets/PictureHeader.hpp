#pragma once

#include <cstddef>

namespace engine {

// What the first bytes of a picture file say, without decoding it.
struct PictureHeader {
    enum class Format { Unknown, Png, Jpeg };
    Format format = Format::Unknown;
    int width = 0;
    int height = 0;
};

// Reads the format and pixel size from a PNG's IHDR or a JPEG's frame header. Unknown (size 0) when the
// bytes carry neither signature, or when the header is cut short or names an empty or oversized picture.
PictureHeader readPictureHeader(const void* data, std::size_t size);

} // namespace engine
