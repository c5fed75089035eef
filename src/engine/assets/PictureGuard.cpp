/*
 * Gates picture decoding: checkPicture takes the format and sides from readPictureHeader and fills
 * in either `accepted` or a `refusal` text.
 */
#include "engine/assets/PictureGuard.hpp"

namespace engine {

PictureCheck checkPicture(const void* data, std::size_t size) {
    PictureCheck check;
    check.header = readPictureHeader(data, size);
    const PictureHeader& header = check.header;
    if (header.format == PictureHeader::Format::Unknown) {
        check.refusal = "not a PNG or JPEG whose header gives its size";
        return check;
    }
    // Widened before multiplying: each side can reach 2^31 - 1, so an int product could overflow,
    // while the long long one stays below 2^62.
    const long long pixels = static_cast<long long>(header.width) * header.height;
    if (header.width > PictureBudget::kMaxSide || header.height > PictureBudget::kMaxSide ||
        pixels > PictureBudget::kMaxPixels) {
        check.refusal = std::to_string(header.width) + " x " + std::to_string(header.height) +
                        " pixels, beyond the picture budget (" + std::to_string(PictureBudget::kMaxSide) +
                        " a side, " + std::to_string(PictureBudget::kMaxPixels) + " in all)";
        return check;
    }
    check.accepted = true;
    return check;
}

} // namespace engine
