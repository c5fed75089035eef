#pragma once

#include "engine/assets/PictureHeader.hpp"

#include <cstddef>
#include <string>

namespace engine {

// The pixel budget of every picture the game decodes, downloaded or shipped. A 1024 x 614 screen shows
// 0.63 million pixels and the largest asset is 512 x 2048 (1 million); a picture beyond this budget has no
// use here and only costs memory: decoded it takes 4 bytes a pixel, more while it is converted.
struct PictureBudget {
    static constexpr int kMaxSide = 4096;
    static constexpr long long kMaxPixels = 4096LL * 1024; // 4,194,304 pixels: 16 MiB decoded
};

// What the guard says about picture bytes, from their header alone (nothing is decoded).
struct PictureCheck {
    // The header as read; its format is Unknown when the bytes are not a PNG or JPEG whose size it gives.
    PictureHeader header;
    // True for a PNG or JPEG of a known size within the budget: the only pictures that may be decoded.
    bool accepted = false;
    // Why the bytes were refused, for a log line; "" when accepted.
    std::string refusal;
};

// The one gate before any decode: reads the header and refuses what is not a PNG or JPEG of a known size, or
// is beyond PictureBudget on a side or in area.
PictureCheck checkPicture(const void* data, std::size_t size);

} // namespace engine
