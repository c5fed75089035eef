#include "engine/render/MediaTestFixtures.hpp"

#include "engine/assets/PictureHeader.hpp"
#include "engine/assets/Texture.hpp"

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace engine;
using namespace mediatest;

namespace {

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kPngStart = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
const std::string kJpegStart = "\xFF\xD8";
// An APP0 segment of 16 bytes, which the size search must step over.
const std::string kApp0 = std::string("\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 18);

std::string sof(unsigned char marker, int w, int h) {
    return std::string("\xFF") + static_cast<char>(marker) + std::string("\0\x11\x08", 3) +
           static_cast<char>(h >> 8) + static_cast<char>(h & 0xFF) + static_cast<char>(w >> 8) +
           static_cast<char>(w & 0xFF) + std::string(12, '\0');
}

} // namespace

TEST(PictureHeaderTest, ReadsSizeFromPngAndJpegHeadersAndRefusesTheRest) {
    using F = PictureHeader::Format;
    struct Case {
        const char* what;
        std::string bytes;
        F format;
        int w, h;
    };
    const Case cases[] = {
        {"png", kPngStart + std::string("\0\0\x01\x2C\0\0\0\x05", 8), F::Png, 300, 5},
        {"png cut inside IHDR", kPngStart + std::string("\0\0\x01", 3), F::Unknown, 0, 0},
        {"png whose first chunk is not IHDR",
         std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIDAT", 16) + std::string("\0\0\0\x01\0\0\0\x01", 8),
         F::Unknown, 0, 0},
        {"png of zero width", kPngStart + std::string("\0\0\0\0\0\0\0\x05", 8), F::Unknown, 0, 0},
        // The size as the header gives it, however large: judging it is the picture guard's job.
        {"png of absurd size", kPngStart + std::string("\x7F\0\0\0\0\0\0\x05", 8), F::Png, 0x7F000000, 5},
        {"png beyond its format's limit", kPngStart + std::string("\x80\0\0\0\0\0\0\x05", 8), F::Unknown, 0,
         0},
        {"baseline jpeg after APP0", kJpegStart + kApp0 + sof(0xC0, 640, 480), F::Jpeg, 640, 480},
        {"progressive jpeg after fill bytes", kJpegStart + "\xFF" + sof(0xC2, 7, 9), F::Jpeg, 7, 9},
        {"jpeg whose Huffman table is not a frame",
         kJpegStart + std::string("\xFF\xC4\0\x04\0\0", 6) + sof(0xC1, 2, 3), F::Jpeg, 2, 3},
        {"jpeg scan before any frame", kJpegStart + std::string("\xFF\xDA\0\x04\0\0", 6), F::Unknown, 0, 0},
        {"jpeg cut inside a segment", kJpegStart + kApp0.substr(0, 10), F::Unknown, 0, 0},
        {"jpeg with garbage between segments", kJpegStart + "x" + sof(0xC0, 2, 2), F::Unknown, 0, 0},
        {"text", "this is not a picture", F::Unknown, 0, 0},
        {"empty", "", F::Unknown, 0, 0},
    };
    for (const Case& c : cases) {
        PictureHeader header = readPictureHeader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(header.format, c.format) << c.what;
        EXPECT_EQ(header.width, c.w) << c.what;
        EXPECT_EQ(header.height, c.h) << c.what;
    }
}

TEST(TextureTest, PicturesAreSizedAtCreationAndDecodedOnFirstUse) {
    AssetDir assets;
    assets.writePng("half.png", 4, 2, [](int x, int) { return x < 2 ? RED : Rgba{0, 0, 255, 128}; });
    std::string png = bytesOf(assets.path("half.png"));

    Texture* texture = Texture::createFromData(png.data(), png.size(), "half.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getContentSize(), Size(4, 2));
    EXPECT_FALSE(texture->isOpaque());
    SDL_Surface* surface = texture->getSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->format->format, SDL_PIXELFORMAT_ARGB8888);
    EXPECT_EQ(surface->w, 4);
    EXPECT_EQ(surface->h, 2);

    // A picture cut after its header is sized, then refused once with a log line when its pixels are needed.
    LogCapture logs;
    Texture* cut = Texture::createFromData(png.data(), 40, "cut.png");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->getContentSize(), Size(4, 2));
    EXPECT_EQ(cut->getSurface(), nullptr);
    EXPECT_TRUE(logs.contains("Texture: cannot decode cut.png"));
    EXPECT_EQ(cut->getSurface(), nullptr);
    EXPECT_FALSE(cut->isOpaque());
}

// The size read from the header is the size every asset decodes to (a JPEG turned by its camera tags, or a
// header that lies, would break this).
TEST(TextureTest, EveryAssetPictureDecodesToTheSizeItsHeaderGives) {
    int pictures = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(HABIT_ASSETS_DIR)) {
        std::string ext = entry.path().extension().string();
        if (ext != ".png" && ext != ".jpg")
            continue;
        std::string bytes = bytesOf(entry.path().string());
        Texture* texture = Texture::createFromData(bytes.data(), bytes.size(), entry.path().string());
        ASSERT_NE(texture, nullptr) << entry.path();
        SDL_Surface* surface = texture->getSurface();
        ASSERT_NE(surface, nullptr) << entry.path();
        EXPECT_EQ(surface->w, texture->getPixelsWide()) << entry.path();
        EXPECT_EQ(surface->h, texture->getPixelsHigh()) << entry.path();
        ++pictures;
    }
    EXPECT_GT(pictures, 0);
}
