/*
 * Builds PNG and JPEG files byte by byte, so a test can choose what the header claims separately
 * from what the data holds. The PNG makers share one path: ihdr packs the header, deflateZeros or
 * noise supplies the image data, and chunk wraps each part with its length and checksum.
 * withChunks then splices extra chunks into a finished PNG. The JPEG makers write their segments
 * directly, with sizes limited to 16 bits. Strings serve as byte buffers, so literals with
 * embedded zeros are given explicit lengths.
 */
#include "support/PictureBytes.hpp"

#include <zlib.h>

#include <vector>

namespace test {

namespace {

void bigEndian32(std::string& out, std::uint32_t value) {
    // Highest byte first: 614 becomes 00 00 02 66.
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

void chunk(std::string& png, const char* type, const std::string& data) {
    // The length counts the data alone, while the checksum below covers type and data together.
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
        // Grey and palette pictures have one sample a pixel.
        return 1;
    }
}

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

// Deflates `rows` rows of `rowBytes` zero bytes, then `surplus` more zero bytes, as one zlib stream.
std::string deflateZeros(std::size_t rowBytes, long rows, std::size_t surplus,
                         int level = Z_BEST_COMPRESSION) {
    // One shared block of zeros feeds every call, so it must be at least as long as a row; its
    // minimum is 65536 bytes.
    const std::vector<unsigned char> zeros(rowBytes > (1u << 16) ? rowBytes : (1u << 16), 0);
    z_stream stream{};
    deflateInit(&stream, level);
    std::string out;
    std::vector<unsigned char> buffer(1 << 16);
    auto feed = [&](std::size_t bytes, int flush) {
        stream.next_in = const_cast<unsigned char*>(zeros.data());
        stream.avail_in = static_cast<uInt>(bytes);
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            // A full output buffer may mean that deflate holds more, so the loop goes on until a
            // call leaves room and all input is taken.
            out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0 || stream.avail_in > 0);
    };
    for (long r = 0; r < rows; ++r)
        feed(rowBytes, Z_NO_FLUSH);
    // With the 65536-byte block, a surplus of 150000 goes in as 65536, 65536 and 18928.
    for (std::size_t left = surplus; left > 0;) {
        const std::size_t piece = left < zeros.size() ? left : zeros.size();
        feed(piece, Z_NO_FLUSH);
        left -= piece;
    }
    // Z_FINISH with no input writes out what deflate still holds and the stream's closing
    // checksum.
    feed(0, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

std::string zeroPngOf(std::uint32_t width, std::uint32_t height, int bitDepth, PngColour colour, long rows,
                      std::size_t surplus, int level) {
    std::string png = kSignature;
    chunk(png, "IHDR", ihdr(width, height, bitDepth, colour));
    // A palette picture needs its PLTE before the image data; one black entry is enough, as every
    // pixel is index 0.
    if (colour == kPalette)
        chunk(png, "PLTE", std::string(3, '\0'));
    // Each row: a filter byte, then the row's bits rounded up to whole bytes.
    const std::size_t rowBytes = 1 + (static_cast<std::size_t>(width) * channels(colour) * bitDepth + 7) / 8;
    // Only the data is cut short: the IHDR above still names the full height.
    const long encoded = rows < 0 || rows > static_cast<long>(height) ? static_cast<long>(height) : rows;
    chunk(png, "IDAT", deflateZeros(rowBytes, encoded, surplus, level));
    chunk(png, "IEND", "");
    return png;
}

} // namespace

std::string noisePng(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 4 * static_cast<std::size_t>(width)));
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw += '\0'; // no filter
        for (std::uint32_t x = 0; x < 4 * width; ++x) {
            state = state * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of such a generator repeat after short
            // periods. The same seed gives the same file.
            raw += static_cast<char>(state >> 24);
        }
    }
    // compressBound is the worst case; compress2 sets `size` to the real length, and the resize
    // drops the rest.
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
    return zeroPngOf(width, height, bitDepth, colour, rows, 0, Z_BEST_COMPRESSION);
}

std::string zeroPngWithSurplus(std::uint32_t width, std::uint32_t height, std::size_t surplus, int level) {
    // All rows are encoded (-1), so the surplus begins after a complete picture.
    return zeroPngOf(width, height, 8, kRgba, -1, surplus, level);
}

std::string withChunks(const std::string& png, const char* type, const std::string& data, int count) {
    // Signature and IHDR: 8 + 4 + 4 + 13 + 4 bytes.
    std::string out = png.substr(0, 33);
    for (int i = 0; i < count; ++i)
        chunk(out, type, data);
    return out + png.substr(33);
}

std::string compressedChunkData(std::size_t inflated, bool itxt) {
    // Keyword, its terminator, then (iTXt) the compression flag; the method; then the stream.
    std::string data =
        itxt ? std::string("XML:com.adobe.xmp\0\x01\0\0\0", 22) : std::string("Comment\0\0", 9);
    // The zeros go in as a single row, so the block in deflateZeros grows to `inflated` bytes.
    return data + deflateZeros(inflated, 1, 0);
}

std::string progressiveJpeg(int width, int height, int acScans) {
    std::string jpeg("\xFF\xD8", 2);
    // One quantisation table of ones.
    jpeg += std::string("\xFF\xDB\0\x43\0", 5) + std::string(64, '\x01');
    // Progressive frame header, one grey component (id 1, no subsampling, table 0).
    jpeg += std::string("\xFF\xC2\0\x0B\x08", 5);
    jpeg += static_cast<char>((height >> 8) & 0xFF);
    jpeg += static_cast<char>(height & 0xFF);
    jpeg += static_cast<char>((width >> 8) & 0xFF);
    jpeg += static_cast<char>(width & 0xFF);
    jpeg += std::string("\x01\x01\x11\0", 4);
    // DC table 0: one code, "0", for "no difference"; AC table 0: "0" for the end of a block and "10" for
    // a run of 2^14 blocks and more (14 extra bits).
    jpeg += std::string("\xFF\xC4\0\x14\x00\x01", 6) + std::string(15, '\0') + std::string(1, '\0');
    jpeg += std::string("\xFF\xC4\0\x15\x10\x01\x01", 7) + std::string(14, '\0') + std::string("\x00\xE0", 2);
    // Blocks are 8 x 8 with partial ones counted: 100 x 50 makes 13 x 7 = 91.
    const long long blocks = static_cast<long long>((width + 7) / 8) * ((height + 7) / 8);
    // The DC scan: one zero bit a block, padded with ones.
    jpeg += std::string("\xFF\xDA\0\x08\x01\x01\x00\x00\x00\x00", 10);
    jpeg += std::string(static_cast<std::size_t>(blocks / 8), '\0');
    // 91 blocks are 11 zero bytes and 3 bits over: 0xFF >> 3 is 0x1F, three zeros and then ones.
    // The byte is never FF, which would need a stuffed zero after it.
    if (blocks % 8)
        jpeg += static_cast<char>(0xFF >> (blocks % 8));
    // Each AC scan: band 1..63, runs of 32639 empty blocks ("10" and 14 bits: BF 7F) until all are covered.
    const long long runs = (blocks + 32638) / 32639;
    std::string acScan = std::string("\xFF\xDA\0\x08\x01\x01\x00\x01\x3F\x00", 10);
    for (long long r = 0; r < runs; ++r)
        acScan += "\xBF\x7F";
    for (int s = 0; s < acScans; ++s)
        jpeg += acScan;
    jpeg += std::string("\xFF\xD9", 2);
    return jpeg;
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
    // Each component has an id, its sampling factors and a table number; the first is sampled 2 x
    // 2, the others 1 x 1. No tables and no scan follow.
    jpeg += std::string("\x03\x01\x22\0\x02\x11\x01\x03\x11\x01", 10);
    jpeg += std::string("\xFF\xD9", 2);
    return jpeg;
}

} // namespace test
