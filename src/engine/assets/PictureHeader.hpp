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

// Reads the format and pixel size from a PNG's IHDR or a JPEG's first frame header (any SOF kind: baseline,
// extended, progressive, lossless), exactly as the header gives it. Unknown (size 0) when the bytes carry
// neither signature, when the header is cut short or not where the format puts it, or when it names an empty
// picture (or one beyond the format's own limit). Judging the size is checkPicture's job (PictureGuard.hpp).
PictureHeader readPictureHeader(const void* data, std::size_t size);

} // namespace engine
