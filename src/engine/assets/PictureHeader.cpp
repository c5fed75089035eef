#include "engine/assets/PictureHeader.hpp"

#include <cstdint>
#include <cstring>

namespace engine {

namespace {

// A PNG side is at most 2^31 - 1 by its format; a JPEG's fits in 16 bits. Whether a size is acceptable is the
// picture guard's call, not the reader's.
constexpr std::uint32_t kMaxSide = 0x7FFFFFFFu;

std::uint32_t bigEndian16(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 8) | p[1];
}

std::uint32_t bigEndian32(const unsigned char* p) {
    return (bigEndian16(p) << 16) | bigEndian16(p + 2);
}

PictureHeader sized(PictureHeader::Format format, std::uint32_t width, std::uint32_t height) {
    PictureHeader header;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return header;
    header.format = format;
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height);
    return header;
}

PictureHeader readPng(const unsigned char* bytes, std::size_t size) {
    // Signature, then the first chunk, which must be IHDR: length, type, width, height.
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 24 || std::memcmp(bytes, signature, 8) != 0 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return {};
    return sized(PictureHeader::Format::Png, bigEndian32(bytes + 16), bigEndian32(bytes + 20));
}

// Start-of-frame markers carry the size; C4 (Huffman tables), C8 (reserved) and CC (arithmetic coding
// conditioning) share the range but are not frames.
bool isStartOfFrame(unsigned char marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Segments that come before the frame header and that a decoder steps over by their length: tables (DQT,
// DHT, DAC), the restart interval (DRI), a line count (DNL), application data (APPn) and comments (COM). Any
// other marker there the decoder either rejects or reads its own way (a stuffed zero, FF 00, is no marker:
// the decoder scans on for the next one), so a size found after it might not be the size the decoder finds.
bool isSegmentBeforeFrame(unsigned char marker) {
    return marker == 0xDB || marker == 0xC4 || marker == 0xCC || marker == 0xDD || marker == 0xDC ||
           (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

PictureHeader readJpeg(const unsigned char* bytes, std::size_t size) {
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return {};
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (bytes[at] != 0xFF)
            return {};
        unsigned char marker = bytes[at + 1];
        if (marker == 0xFF) { // fill byte before a marker
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // markers without a length
            at += 2;
            continue;
        }
        if (!isStartOfFrame(marker) && !isSegmentBeforeFrame(marker)) // a scan, the end, or no marker at all
            return {};
        std::uint32_t length = bigEndian16(bytes + at + 2);
        if (length < 2)
            return {};
        if (isStartOfFrame(marker)) {
            // Length, precision, height, width.
            if (length < 7 || at + 9 > size)
                return {};
            return sized(PictureHeader::Format::Jpeg, bigEndian16(bytes + at + 7),
                         bigEndian16(bytes + at + 5));
        }
        at += 2 + length;
    }
    return {};
}

} // namespace

PictureHeader readPictureHeader(const void* data, std::size_t size) {
    if (!data)
        return {};
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size >= 8 && bytes[0] == 0x89)
        return readPng(bytes, size);
    if (size >= 2 && bytes[0] == 0xFF)
        return readJpeg(bytes, size);
    return {};
}

} // namespace engine
