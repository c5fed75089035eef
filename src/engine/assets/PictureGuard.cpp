/*
 * Runs picture bytes through a chain of tests in which the first failure returns, so one reason is
 * reported even when several limits are exceeded. The header comes first, because both the pixel
 * limits and readPictureWork use it; the limits on decode work follow. A failure that leaves the
 * default verdict means Unreadable, one that goes through refused means Refused, and only the end
 * of the chain accepts.
 */
#include "engine/assets/PictureGuard.hpp"

#include "engine/assets/PictureWork.hpp"

namespace engine {

namespace {

// Takes the check by value and hands it back, so the header already read travels with the refusal;
// accepted stays false.
PictureCheck refused(PictureCheck check, std::string why) {
    check.verdict = PictureVerdict::Refused;
    check.refusal = std::move(why);
    return check;
}

} // namespace

PictureCheck checkPicture(const void* data, std::size_t size) {
    PictureCheck check;
    check.header = readPictureHeader(data, size);
    const PictureHeader& header = check.header;
    if (header.format == PictureHeader::Format::Unknown) {
        check.refusal = "not a PNG or JPEG whose header gives its size";
        return check;
    }
    // Widened before multiplying, since two sides of up to 2^31 - 1 would overflow an int. The
    // area test catches what the side test lets through: 8192 x 1024 is exactly the 8,388,608
    // allowed, while 8192 x 1025 is refused.
    const long long pixels = static_cast<long long>(header.width) * header.height;
    if (header.width > PictureBudget::kMaxSide || header.height > PictureBudget::kMaxSide ||
        pixels > PictureBudget::kMaxPixels)
        return refused(check, std::to_string(header.width) + " x " + std::to_string(header.height) +
                                  " pixels, beyond the picture budget (" +
                                  std::to_string(PictureBudget::kMaxSide) + " a side, " +
                                  std::to_string(PictureBudget::kMaxPixels) + " in all)");
    const PictureWork work = readPictureWork(data, size, header);
    // Stays Unreadable rather than Refused, since fetching the picture again may bring the whole
    // chunk.
    if (work.cutChunk[0] != 0) {
        check.refusal = std::string("cut short inside its ") + work.cutChunk + " chunk";
        return check;
    }
    if (work.scans > PictureBudget::kMaxJpegScans)
        return refused(check, std::to_string(work.scans) + " scans, beyond the budget of " +
                                  std::to_string(PictureBudget::kMaxJpegScans));
    if (work.compressedChunks > PictureBudget::kMaxCompressedChunks ||
        work.compressedChunkBytes > static_cast<std::uint64_t>(PictureBudget::kMaxCompressedChunkBytes))
        return refused(check, std::to_string(work.compressedChunks) + " compressed chunks of " +
                                  std::to_string(work.compressedChunkBytes) +
                                  " bytes, beyond the budget of " +
                                  std::to_string(PictureBudget::kMaxCompressedChunks) + " and " +
                                  std::to_string(PictureBudget::kMaxCompressedChunkBytes) + " bytes");
    if (work.storedPixelBytes > static_cast<std::uint64_t>(PictureBudget::kMaxStoredPixelBytes))
        return refused(check, std::to_string(work.storedPixelBytes) +
                                  " bytes of stored pixels, beyond the budget of " +
                                  std::to_string(PictureBudget::kMaxStoredPixelBytes));
    // Image data exactly 65,536 bytes over the bound still passes; one byte more is refused.
    if (work.imageDataBytes >
        work.imageDataBound + static_cast<std::uint64_t>(PictureBudget::kMaxImageDataSurplus))
        return refused(check, std::to_string(work.imageDataBytes) + " bytes of image data where " +
                                  std::to_string(header.width) + " x " + std::to_string(header.height) +
                                  " needs at most " + std::to_string(work.imageDataBound));
    check.verdict = PictureVerdict::Accepted;
    check.accepted = true;
    return check;
}

} // namespace engine
