#include "engine/render/MediaTestFixtures.hpp"

#include "engine/assets/PictureGuard.hpp"
#include "engine/assets/Texture.hpp"
#include "engine/assets/TextureCache.hpp"
#include "support/PictureBytes.hpp"

#include <SDL.h>

using namespace engine;
using namespace mediatest;

namespace {

constexpr int kSide = PictureBudget::kMaxSide;

// A BMP of 1 x 1 pixels as SDL writes it: a picture SDL_image reads, in a format the game does not show.
std::string tinyBmp() {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
    std::string bytes(256, '\0');
    SDL_RWops* rw = SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_SaveBMP_RW(surface, rw, 0);
    bytes.resize(static_cast<std::size_t>(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    SDL_FreeSurface(surface);
    return bytes;
}

struct GuardCase {
    const char* what;
    std::string bytes;
    PictureVerdict verdict;
};

constexpr PictureVerdict kAccepted = PictureVerdict::Accepted;
constexpr PictureVerdict kRefused = PictureVerdict::Refused;
constexpr PictureVerdict kUnreadable = PictureVerdict::Unreadable;

// Bytes that do not compress: chunk data of a given size whose compressed size is its size.
std::string noise(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// `png` with a chunk of `type` after its IHDR whose length says `length` while the file ends 16 bytes later.
std::string cutChunk(const std::string& png, const char* type, std::uint32_t length) {
    std::string out = png.substr(0, 33);
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((length >> shift) & 0xFF);
    return out + std::string(type, 4) + "Comment" + std::string(9, '\0');
}

// Every kind of bytes a server or a file may hand over, at and around the budget of pixels and of work.
std::vector<GuardCase> guardCases() {
    using test::zeroPng;
    const std::string small = zeroPng(64, 64);
    const std::string ztxt = test::compressedChunkData(1000);
    return {
        // Picture sizes. Bombs: small files that decode to gigabytes.
        {"24000 x 23000 RGBA png (the crash)", zeroPng(24000, 23000, 8, test::kRgba, 2), kRefused},
        {"16000 x 16000 RGBA png", zeroPng(16000, 16000, 8, test::kRgba, 2), kRefused},
        {"30000 x 30000 1-bit png", zeroPng(30000, 30000, 1, test::kGrey, 2), kRefused},
        {"65535 x 65535 progressive jpeg", test::jpegWithFrame(0xC2, 65535, 65535), kRefused},
        {"20000 x 20000 baseline jpeg", test::jpegWithFrame(0xC0, 20000, 20000), kRefused},
        // Real pictures a publisher sends: a designer's 2x export, a long strip, a 4K screen.
        {"2100 x 2100 RGBA png", zeroPng(2100, 2100, 8, test::kRgba, 1), kAccepted},
        {"4097 x 10 strip", zeroPng(4097, 10), kAccepted},
        {"3840 x 2160 RGB png", zeroPng(3840, 2160, 8, test::kRgb, 1), kAccepted},
        // Just inside and just outside the side and the area.
        {"png of the largest area, 8192 x 1024", zeroPng(kSide, 1024, 8, test::kRgba, 1), kAccepted},
        {"png of the largest area, 4096 x 2048", zeroPng(4096, 2048, 8, test::kRgba, 1), kAccepted},
        {"png one row over the area, 4096 x 2049", zeroPng(4096, 2049, 8, test::kRgba, 1), kRefused},
        {"png one pixel over the side, 8193 x 1", zeroPng(kSide + 1, 1), kRefused},
        {"png one pixel over the side, 1 x 8193", zeroPng(1, kSide + 1), kRefused},
        {"1-bit png inside the budget", zeroPng(4096, 2048, 1, test::kGrey, 1), kAccepted},
        // 16-bit samples: twice the stored bytes, so half the pixels.
        {"16-bit RGBA png at half the area", zeroPng(2048, 2048, 16, test::kRgba, 1), kAccepted},
        {"16-bit RGBA png just over half the area", zeroPng(2048, 2049, 16, test::kRgba, 1), kRefused},
        {"jpeg of the largest area", test::jpegWithFrame(0xC0, kSide, 1024), kAccepted},
        {"progressive jpeg one pixel over the side", test::jpegWithFrame(0xC2, kSide + 1, 1), kRefused},
        {"extended jpeg inside the budget", test::jpegWithFrame(0xC1, 640, 480), kAccepted},
        // Scan counts: each scan is a walk over every block.
        {"progressive jpeg, 1 scan", test::progressiveJpeg(64, 64, 0), kAccepted},
        {"progressive jpeg, 10 scans", test::progressiveJpeg(64, 64, 9), kAccepted},
        {"progressive jpeg, 100 scans", test::progressiveJpeg(4096, 2048, 99), kAccepted},
        {"progressive jpeg, 101 scans", test::progressiveJpeg(64, 64, 100), kRefused},
        {"progressive jpeg, 20000 tiny scans", test::progressiveJpeg(4096, 1024, 19999), kRefused},
        // Chunk kinds: what the decoder inflates besides the image is bounded in count and size.
        {"16 zTXt chunks", test::withChunks(small, "zTXt", ztxt, 16), kAccepted},
        {"17 zTXt chunks", test::withChunks(small, "zTXt", ztxt, 17), kRefused},
        {"17 compressed iTXt chunks",
         test::withChunks(small, "iTXt", test::compressedChunkData(1000, true), 17), kRefused},
        {"iCCP of 128 KiB", test::withChunks(small, "iCCP", "icc\0\0" + noise(128 * 1024 - 5), 1), kAccepted},
        {"iCCP over 128 KiB", test::withChunks(small, "iCCP", "icc\0\0" + noise(128 * 1024), 1), kRefused},
        {"1200 zTXt chunks (the 40 s file, smaller)", test::withChunks(small, "zTXt", ztxt, 1200), kRefused},
        {"1000 uncompressed iTXt chunks",
         test::withChunks(small, "iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0<x/>", 26), 1000),
         kAccepted},
        {"1000 tEXt chunks", test::withChunks(small, "tEXt", "Comment\0" + noise(100), 1000), kAccepted},
        {"1000 unknown ancillary chunks", test::withChunks(small, "prVt", noise(100), 1000), kAccepted},
        // Image data surplus: a deflate stream that goes on after the rows inflates to 1032 times its size.
        {"100 x 100, no surplus", test::zeroPngWithSurplus(100, 100, 0), kAccepted},
        {"100 x 100, 10 MB of zeros after the rows (10 KB)", test::zeroPngWithSurplus(100, 100, 10'000'000),
         kAccepted},
        {"100 x 100, 30 MB of zeros after the rows (130 KB)",
         test::zeroPngWithSurplus(100, 100, 30'000'000, 1), kRefused},
        {"64 x 64, an IDAT of 60 KiB noise beyond", test::withChunks(small, "IDAT", noise(60 * 1024), 1),
         kAccepted},
        {"64 x 64, an IDAT of 90 KiB noise beyond", test::withChunks(small, "IDAT", noise(90 * 1024), 1),
         kRefused},
        // Lengths that run past the end: the decoder goes by a chunk's length (reading, skipping or inflating
        // it), not by what the file holds.
        {"zTXt whose length says 1.5 GB", cutChunk(small, "zTXt", 0x5D000020), kUnreadable},
        {"tEXt whose length says 2 GB", cutChunk(small, "tEXt", 0x7FFFFFFF), kUnreadable},
        {"IDAT whose length says 2 GB", cutChunk(small, "IDAT", 0x7FFFFFFF), kRefused},
        {"png cut inside its image data", small.substr(0, small.size() - 20), kAccepted},
        // Sizes that are not known: never decoded.
        {"jpeg whose height comes later (DNL)", test::jpegWithFrame(0xC0, 640, 0), kUnreadable},
        {"png cut inside its header", zeroPng(10, 10).substr(0, 20), kUnreadable},
        {"jpeg cut before its frame header", test::jpegWithFrame(0xC0, 10, 10).substr(0, 12), kUnreadable},
        // The decoder scans past a stuffed zero (FF 00) for the next marker, so it reads the huge frame
        // header that a reader going by segment lengths steps over, then skips the small one inside an APP1
        // segment.
        {"jpeg hiding a frame header behind a stuffed zero",
         std::string("\xFF\xD8\xFF\0\0\x19", 6) + test::jpegWithFrame(0xC0, 20000, 20000).substr(20, 19) +
             std::string("\xFF\xE1\0\x15", 4) + test::jpegWithFrame(0xC0, 8, 8).substr(20, 19) + "\xFF\xD9",
         kUnreadable},
        {"jpeg with an unknown marker before its frame header",
         std::string("\xFF\xD8\xFF\x02\0\x04\0\0", 8) + test::jpegWithFrame(0xC0, 8, 8).substr(2),
         kUnreadable},
        // Formats the game does not show, whatever their size.
        {"gif", std::string("GIF89a\x01\0\x01\0\0\0\0;", 14), kUnreadable},
        {"bmp", tinyBmp(), kUnreadable},
        {"html", "<html>maintenance</html>", kUnreadable},
        {"empty", "", kUnreadable},
    };
}

} // namespace

TEST(PictureGuardTest, RefusesWhatIsNotAPngOrJpegWithinTheBudget) {
    for (const GuardCase& c : guardCases()) {
        const PictureCheck check = checkPicture(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(check.verdict, c.verdict) << c.what << ": " << check.refusal;
        EXPECT_EQ(check.accepted, c.verdict == kAccepted) << c.what;
        EXPECT_EQ(check.refusal.empty(), check.accepted) << c.what;
        if (check.accepted) {
            EXPECT_LE(check.header.width, kSide) << c.what;
            EXPECT_LE(check.header.height, kSide) << c.what;
            EXPECT_LE(static_cast<long long>(check.header.width) * check.header.height,
                      PictureBudget::kMaxPixels)
                << c.what;
        }
    }
    // A refusal for size names the size and the budget.
    const std::string bomb = test::zeroPng(24000, 23000, 8, test::kRgba, 2);
    EXPECT_EQ(checkPicture(bomb.data(), bomb.size()).refusal,
              "24000 x 23000 pixels, beyond the picture budget (8192 a side, 8388608 in all)");
}

// Every decode goes through the guard: a refused picture gives no texture (as an unreadable one does) and one
// log line, and nothing is decoded.
TEST(PictureGuardTest, TexturesAreOnlyMadeOfPicturesTheGuardAccepts) {
    for (const GuardCase& c : guardCases()) {
        LogCapture logs;
        Texture* texture = Texture::createFromData(c.bytes.data(), c.bytes.size(), "picture");
        EXPECT_EQ(texture != nullptr, c.verdict == kAccepted) << c.what;
        if (c.verdict != kAccepted && !c.bytes.empty()) {
            EXPECT_EQ(logs.lines().size(), 1u) << c.what;
            EXPECT_TRUE(logs.contains(c.verdict == kRefused ? "Texture: refused picture: "
                                                            : "Texture: cannot decode picture: "))
                << c.what;
        }
    }
}

// Asset files take the same gate as downloaded bytes: a bomb among the assets is refused by the texture
// cache, while pictures at the edge of the budget load and decode to exactly the size their header gives.
TEST(PictureGuardTest, AssetFilesAreGuardedAndPicturesAtTheBudgetStillDecode) {
    AssetDir assets;
    assets.writeText("bomb.png", test::zeroPng(16000, 16000, 8, test::kRgba, 2));
    LogCapture logs;
    EXPECT_EQ(TextureCache::shared().addImage("bomb.png"), nullptr);
    EXPECT_TRUE(logs.contains("Texture: refused bomb.png: 16000 x 16000 pixels"));

    // Pictures at the budget decode; over 2048 a side only a copy scaled down to that is kept, while the
    // texture keeps the header's size (layouts hang on it).
    struct Case {
        const char* file;
        std::string bytes;
        int w, h;         // the header's size
        int keptW, keptH; // the pixels kept
    };
    const Case cases[] = {
        {"rgba_at_the_side_and_area_limit.png", test::zeroPng(kSide, 1024), kSide, 1024, 2048, 256},
        {"grey_1bit_4096x2048.png", test::zeroPng(4096, 2048, 1, test::kGrey), 4096, 2048, 2048, 1024},
        {"palette_1x8192.png", test::zeroPng(1, kSide, 8, test::kPalette), 1, kSide, 1, 2048},
        {"designer_2x_2100.png", test::zeroPng(2100, 2100), 2100, 2100, 2048, 2048},
        {"strip_4097x10.png", test::zeroPng(4097, 10), 4097, 10, 2048, 5},
        {"card_sheet_512x2048.png", test::zeroPng(512, 2048), 512, 2048, 512, 2048},
    };
    for (const Case& c : cases) {
        assets.writeText(c.file, c.bytes);
        Texture* texture = TextureCache::shared().addImage(c.file);
        ASSERT_NE(texture, nullptr) << c.file;
        EXPECT_EQ(texture->getContentSize(), Size(static_cast<float>(c.w), static_cast<float>(c.h)))
            << c.file;
        SDL_Surface* surface = texture->getSurface();
        ASSERT_NE(surface, nullptr) << c.file;
        EXPECT_EQ(surface->w, c.keptW) << c.file;
        EXPECT_EQ(surface->h, c.keptH) << c.file;
        EXPECT_EQ(texture->getKeptPixelsWide(), c.keptW) << c.file;
        EXPECT_EQ(texture->getKeptPixelsHigh(), c.keptH) << c.file;
        TextureCache::shared().removeTextureForKey(c.file);
    }
}

// A picture scaled down after decoding draws where and as its full size would: its halves keep their
// colours, and a see-through half stays see-through.
TEST(PictureGuardTest, APictureScaledDownDrawsLikeItsFullSize) {
    AssetDir assets;
    assets.writePng("wide.png", 4400, 64, [](int x, int) { return x < 2200 ? RED : Rgba{0, 0, 255, 0}; });
    Texture* texture = TextureCache::shared().addImage("wide.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getKeptPixelsWide(), 2048);
    auto renderer = Renderer::createOffscreen(Size(64, 16));
    ASSERT_TRUE(renderer);
    renderer->beginFrame(Size(64, 16));
    const Vec2 corners[4] = {Vec2(0, 0), Vec2(64, 0), Vec2(64, 16), Vec2(0, 16)};
    const Vec2 uvs[4] = {Vec2(0, 1), Vec2(1, 1), Vec2(1, 0), Vec2(0, 0)};
    renderer->drawQuad(texture, corners, uvs, Color4B{255, 255, 255, 255});
    renderer->endFrame();
    EXPECT_EQ(pixel(*renderer, 5, 8), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*renderer, 58, 8), (Rgba{0, 0, 0, 255}));
    // Only the right half of the picture, by its texture coordinates.
    renderer->beginFrame(Size(64, 16));
    const Vec2 rightHalf[4] = {Vec2(0.5f, 1), Vec2(1, 1), Vec2(1, 0), Vec2(0.5f, 0)};
    renderer->drawQuad(texture, corners, rightHalf, Color4B{255, 255, 255, 255});
    renderer->endFrame();
    EXPECT_EQ(pixel(*renderer, 5, 8), (Rgba{0, 0, 0, 255}));
    TextureCache::shared().removeTextureForKey("wide.png");
}
