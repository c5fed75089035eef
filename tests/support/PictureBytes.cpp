#include "support/PictureBytes.hpp"

#include <zlib.h>

#include <vector>

namespace test {

namespace {

void bigEndian32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

void chunk(std::string& png, const char* type, const std::string& data) {
    bigEndian32(png, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    bigEndian32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                      static_cast<uInt>(typed.size()))));
}

std::string ihdr(std::uint32_t width, std::uint32_t height, int bitDepth, PngColour colour) {
    std::string data;
    bigEndian32(data, width);
    bigEndian32(data, height);
    data += static_cast<char>(bitDepth);
    data += static_cast<char>(colour);
    data += std::string(3, '\0'); // deflate, adaptive filtering, not interlaced
    return data;
}

int channels(PngColour colour) {
    switch (colour) {
    case kRgb:
        return 3;
    case kGreyAlpha:
        return 2;
    case kRgba:
        return 4;
    default:
        return 1;
    }
}

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

} // namespace

std::string noisePng(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 4 * static_cast<std::size_t>(width)));
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw += '\0'; // no filter
        for (std::uint32_t x = 0; x < 4 * width; ++x) {
            state = state * 1664525u + 1013904223u;
            raw += static_cast<char>(state >> 24);
        }
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string idat(size, '\0');
    compress2(reinterpret_cast<Bytef*>(idat.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), Z_BEST_SPEED);
    idat.resize(size);
    std::string png = kSignature;
    chunk(png, "IHDR", ihdr(width, height, 8, kRgba));
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", "");
    return png;
}

std::string zeroPng(std::uint32_t width, std::uint32_t height, int bitDepth, PngColour colour, long rows) {
    std::string png = kSignature;
    chunk(png, "IHDR", ihdr(width, height, bitDepth, colour));
    if (colour == kPalette)
        chunk(png, "PLTE", std::string(3, '\0'));

    // Each row: a filter byte, then the row's bits rounded up to whole bytes.
    const std::size_t rowBytes = 1 + (static_cast<std::size_t>(width) * channels(colour) * bitDepth + 7) / 8;
    const long encoded = rows < 0 || rows > static_cast<long>(height) ? static_cast<long>(height) : rows;
    const std::vector<unsigned char> row(rowBytes, 0);
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::string idat;
    std::vector<unsigned char> out(1 << 16);
    for (long r = 0; r <= encoded; ++r) {
        const bool last = r == encoded;
        stream.next_in = const_cast<unsigned char*>(row.data());
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            idat.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", "");
    return png;
}

std::string pngHeader(std::uint32_t width, std::uint32_t height) {
    std::string png = kSignature;
    chunk(png, "IHDR", ihdr(width, height, 8, kRgba));
    return png;
}

std::string jpegWithFrame(unsigned char marker, int width, int height) {
    std::string jpeg("\xFF\xD8", 2);
    jpeg += std::string("\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 18);
    // Frame header: length 17, precision 8, height, width, three components.
    jpeg += std::string("\xFF", 1) + static_cast<char>(marker) + std::string("\0\x11\x08", 3);
    jpeg += static_cast<char>((height >> 8) & 0xFF);
    jpeg += static_cast<char>(height & 0xFF);
    jpeg += static_cast<char>((width >> 8) & 0xFF);
    jpeg += static_cast<char>(width & 0xFF);
    jpeg += std::string("\x03\x01\x22\0\x02\x11\x01\x03\x11\x01", 10);
    jpeg += std::string("\xFF\xD9", 2);
    return jpeg;
}

} // namespace test
