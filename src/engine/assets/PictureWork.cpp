#include "engine/assets/PictureWork.hpp"

#include <cstring>

namespace engine {

namespace {

std::uint32_t bigEndian16(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 8) | p[1];
}

std::uint32_t bigEndian32(const unsigned char* p) {
    return (bigEndian16(p) << 16) | bigEndian16(p + 2);
}

// Counts the scans as libjpeg meets them: segments are stepped over by their length, a scan's entropy-coded
// data runs to the next marker (a stuffed zero, FF 00, and the restart markers belong to the data), and
// bytes where a marker belongs are skipped up to the next FF, as the decoder skips them with a warning.
// Scans after the end of the image are never decoded and not counted.
long long countJpegScans(const unsigned char* bytes, std::size_t size) {
    long long scans = 0;
    std::size_t at = 2; // after the start of the image
    while (at + 1 < size) {
        if (bytes[at] != 0xFF) {
            ++at;
            continue;
        }
        const unsigned char marker = bytes[at + 1];
        if (marker == 0xFF || marker == 0x00) { // a fill byte, or a stray stuffed zero
            ++at;
            continue;
        }
        if (marker == 0xD9)
            break;
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            at += 2;
            continue;
        }
        if (at + 4 > size)
            break;
        at += 2 + bigEndian16(bytes + at + 2);
        if (marker != 0xDA)
            continue;
        ++scans;
        // The scan's data: up to an FF that is followed by neither a stuffed zero, a fill byte nor a restart.
        while (at + 1 < size) {
            if (bytes[at] == 0xFF) {
                const unsigned char next = bytes[at + 1];
                if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7))
                    break;
            }
            ++at;
        }
    }
    return scans;
}

int pngChannels(int colourType) {
    switch (colourType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

// The filtered rows of one (sub)image: each row is a filter byte and its pixels' bits in whole bytes.
std::uint64_t rowBytes(std::uint64_t width, std::uint64_t height, int bitsPerPixel) {
    if (width == 0 || height == 0)
        return 0;
    return height * (1 + (width * static_cast<std::uint64_t>(bitsPerPixel) + 7) / 8);
}

// The rows the header promises, through the seven passes when interlaced.
std::uint64_t pngRawBytes(std::uint64_t width, std::uint64_t height, int bitsPerPixel, bool interlaced) {
    if (!interlaced)
        return rowBytes(width, height, bitsPerPixel);
    static const int start[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
    static const int step[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    std::uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const std::uint64_t w = width > static_cast<std::uint64_t>(start[pass][0])
                                    ? (width - start[pass][0] + step[pass][0] - 1) / step[pass][0]
                                    : 0;
        const std::uint64_t h = height > static_cast<std::uint64_t>(start[pass][1])
                                    ? (height - start[pass][1] + step[pass][1] - 1) / step[pass][1]
                                    : 0;
        total += rowBytes(w, h, bitsPerPixel);
    }
    return total;
}

// zlib's bound for deflating `raw` bytes (stored blocks at worst), the stream's header and checksum included.
std::uint64_t deflateBound(std::uint64_t raw) {
    return raw + (raw >> 12) + (raw >> 14) + (raw >> 25) + 13;
}

// An iTXt chunk is compressed when the flag after its keyword says so.
bool compressedText(const unsigned char* data, std::size_t length) {
    const void* end = std::memchr(data, 0, length < 80 ? length : 80);
    if (!end)
        return false;
    const std::size_t flag = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - data) + 1;
    return flag < length && data[flag] != 0;
}

void readPngWork(const unsigned char* bytes, std::size_t size, PictureWork& work) {
    // IHDR's data: width, height, bit depth, colour type, compression, filter, interlace.
    if (size < 33)
        return;
    const int depth = bytes[24];
    const int colourType = bytes[25];
    const bool interlaced = bytes[28] != 0;
    const std::uint64_t width = bigEndian32(bytes + 16);
    const std::uint64_t height = bigEndian32(bytes + 20);
    const int bitsPerPixel = depth * pngChannels(colourType);
    work.imageDataBound = deflateBound(pngRawBytes(width, height, bitsPerPixel, interlaced));
    work.storedPixelBytes = height * ((width * static_cast<std::uint64_t>(bitsPerPixel) + 7) / 8);
    std::size_t at = 8;
    while (at + 8 <= size) {
        const std::uint64_t length = bigEndian32(bytes + at);
        const unsigned char* type = bytes + at + 4;
        const std::size_t dataAt = at + 8;
        // What of the chunk the file holds; the decoder goes by its length all the same.
        const std::size_t held = static_cast<std::size_t>(
            length < static_cast<std::uint64_t>(size - dataAt) ? length : size - dataAt);
        if (std::memcmp(type, "IDAT", 4) == 0) {
            work.imageDataBytes += length;
        } else if (std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iCCP", 4) == 0 ||
                   (std::memcmp(type, "iTXt", 4) == 0 && compressedText(bytes + dataAt, held))) {
            ++work.compressedChunks;
            work.compressedChunkBytes += length;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        if (length > size - dataAt) {
            if (std::memcmp(type, "IDAT", 4) != 0)
                std::memcpy(work.cutChunk, type, 4);
            break;
        }
        at = dataAt + static_cast<std::size_t>(length) + 4; // and the checksum
    }
}

} // namespace

PictureWork readPictureWork(const void* data, std::size_t size, const PictureHeader& header) {
    PictureWork work;
    if (!data)
        return work;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (header.format == PictureHeader::Format::Jpeg)
        work.scans = countJpegScans(bytes, size);
    else if (header.format == PictureHeader::Format::Png)
        readPngWork(bytes, size, work);
    return work;
}

} // namespace engine
