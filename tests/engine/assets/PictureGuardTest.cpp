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
    bool accepted;
};

// Every kind of bytes a server or a file may hand over, at and around the budget.
std::vector<GuardCase> guardCases() {
    using test::zeroPng;
    return {
        // Bombs: small files that decode to gigabytes.
        {"24000 x 23000 RGBA png (the crash)", zeroPng(24000, 23000, 8, test::kRgba, 2), false},
        {"16000 x 16000 RGBA png", zeroPng(16000, 16000, 8, test::kRgba, 2), false},
        {"30000 x 30000 1-bit png", zeroPng(30000, 30000, 1, test::kGrey, 2), false},
        {"65535 x 65535 progressive jpeg", test::jpegWithFrame(0xC2, 65535, 65535), false},
        {"20000 x 20000 baseline jpeg", test::jpegWithFrame(0xC0, 20000, 20000), false},
        // Just inside and just outside the side and the area.
        {"png of the largest area, 4096 x 1024", zeroPng(kSide, 1024, 8, test::kRgba, 1), true},
        {"png of the largest area, 2048 x 2048", zeroPng(2048, 2048, 8, test::kRgba, 1), true},
        {"png one row over the area, 2048 x 2049", zeroPng(2048, 2049, 8, test::kRgba, 1), false},
        {"png one pixel over the side, 4097 x 1", zeroPng(kSide + 1, 1), false},
        {"png one pixel over the side, 1 x 4097", zeroPng(1, kSide + 1), false},
        {"1-bit png inside the budget", zeroPng(2048, 2048, 1, test::kGrey, 1), true},
        {"jpeg of the largest area", test::jpegWithFrame(0xC0, kSide, 1024), true},
        {"progressive jpeg one pixel over the side", test::jpegWithFrame(0xC2, kSide + 1, 1), false},
        {"extended jpeg inside the budget", test::jpegWithFrame(0xC1, 640, 480), true},
        // Sizes that are not known: never decoded.
        {"jpeg whose height comes later (DNL)", test::jpegWithFrame(0xC0, 640, 0), false},
        {"png cut inside its header", zeroPng(10, 10).substr(0, 20), false},
        {"jpeg cut before its frame header", test::jpegWithFrame(0xC0, 10, 10).substr(0, 12), false},
        // The decoder scans past a stuffed zero (FF 00) for the next marker, so it reads the huge frame
        // header
        // that a reader going by segment lengths steps over, then skips the small one inside an APP1 segment.
        {"jpeg hiding a frame header behind a stuffed zero",
         std::string("\xFF\xD8\xFF\0\0\x19", 6) + test::jpegWithFrame(0xC0, 20000, 20000).substr(20, 19) +
             std::string("\xFF\xE1\0\x15", 4) + test::jpegWithFrame(0xC0, 8, 8).substr(20, 19) + "\xFF\xD9",
         false},
        {"jpeg with an unknown marker before its frame header",
         std::string("\xFF\xD8\xFF\x02\0\x04\0\0", 8) + test::jpegWithFrame(0xC0, 8, 8).substr(2), false},
        // Formats the game does not show, whatever their size.
        {"gif", std::string("GIF89a\x01\0\x01\0\0\0\0;", 14), false},
        {"bmp", tinyBmp(), false},
        {"html", "<html>maintenance</html>", false},
        {"empty", "", false},
    };
}

} // namespace

TEST(PictureGuardTest, RefusesWhatIsNotAPngOrJpegWithinTheBudget) {
    for (const GuardCase& c : guardCases()) {
        const PictureCheck check = checkPicture(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(check.accepted, c.accepted) << c.what << ": " << check.refusal;
        EXPECT_EQ(check.refusal.empty(), c.accepted) << c.what;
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
              "24000 x 23000 pixels, beyond the picture budget (4096 a side, 4194304 in all)");
}

// Every decode goes through the guard: a refused picture gives no texture (as an unreadable one does) and one
// log line, and nothing is decoded.
TEST(PictureGuardTest, TexturesAreOnlyMadeOfPicturesTheGuardAccepts) {
    for (const GuardCase& c : guardCases()) {
        LogCapture logs;
        Texture* texture = Texture::createFromData(c.bytes.data(), c.bytes.size(), "picture");
        EXPECT_EQ(texture != nullptr, c.accepted) << c.what;
        if (!c.accepted && !c.bytes.empty()) {
            EXPECT_EQ(logs.lines().size(), 1u) << c.what;
            const bool sized =
                readPictureHeader(c.bytes.data(), c.bytes.size()).format != PictureHeader::Format::Unknown;
            EXPECT_TRUE(
                logs.contains(sized ? "Texture: refused picture: " : "Texture: cannot decode picture: "))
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

    struct Case {
        const char* file;
        std::string bytes;
        int w, h;
    };
    const Case cases[] = {
        {"rgba_at_the_side_and_area_limit.png", test::zeroPng(kSide, 1024), kSide, 1024},
        {"grey_1bit_2048.png", test::zeroPng(2048, 2048, 1, test::kGrey), 2048, 2048},
        {"palette_1x4096.png", test::zeroPng(1, kSide, 8, test::kPalette), 1, kSide},
    };
    for (const Case& c : cases) {
        assets.writeText(c.file, c.bytes);
        Texture* texture = TextureCache::shared().addImage(c.file);
        ASSERT_NE(texture, nullptr) << c.file;
        SDL_Surface* surface = texture->getSurface();
        ASSERT_NE(surface, nullptr) << c.file;
        EXPECT_EQ(surface->w, c.w) << c.file;
        EXPECT_EQ(surface->h, c.h) << c.file;
        TextureCache::shared().removeTextureForKey(c.file);
    }
}
