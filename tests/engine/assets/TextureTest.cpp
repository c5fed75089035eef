#include "engine/render/MediaTestFixtures.hpp"

#include "engine/assets/PictureDecoder.hpp"
#include "engine/assets/PictureHeader.hpp"
#include "engine/assets/PictureResidency.hpp"
#include "engine/assets/Texture.hpp"
#include "engine/assets/TextureCache.hpp"
#include "engine/assets/UploadCost.hpp"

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

namespace {

// The whole offscreen frame after drawing `texture` over it, stretched to the frame.
std::vector<uint32_t> drawnFrame(Renderer& renderer, Texture* texture) {
    const Size size = renderer.getFrameSize();
    renderer.beginFrame(size);
    const Vec2 corners[4] = {Vec2(0, 0), Vec2(size.width, 0), Vec2(size.width, size.height),
                             Vec2(0, size.height)};
    const Vec2 uvs[4] = {Vec2(0, 1), Vec2(1, 1), Vec2(1, 0), Vec2(0, 0)};
    renderer.drawQuad(texture, corners, uvs, Color4B{255, 255, 255, 255});
    renderer.endFrame();
    SDL_Surface* frame = renderer.frameSurface();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < frame->h; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(frame->pixels) + y * frame->pitch);
        pixels.insert(pixels.end(), row, row + frame->w);
    }
    return pixels;
}

} // namespace

// Uploaded, a picture's pixels live only in the renderer. When that renderer goes away (or the pixels are
// dropped for a scene that went), the picture is decoded again from its bytes and draws exactly as before;
// and decoding ahead on a worker gives the same frame as decoding at the draw.
TEST(TextureTest, UploadedPicturesKeepNoDecodedCopyAndDrawTheSameWhenDecodedAgain) {
    AssetDir assets;
    assets.writePng("see-through.png", 40, 30, [](int x, int y) {
        return Rgba{static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 8), 90,
                    static_cast<uint8_t>(x < 20 ? 255 : 120)};
    });
    assets.writePng("opaque.png", 40, 30, [](int x, int y) {
        return Rgba{static_cast<uint8_t>(250 - x * 6), static_cast<uint8_t>(y * 8), 30, 255};
    });
    struct Case {
        const char* file;
        Rgba at5x4; // the pixel 5 right and 4 down from the top-left corner, over the black frame
    };
    for (const Case& c :
         {Case{"see-through.png", Rgba{30, 32, 90, 255}}, Case{"opaque.png", Rgba{220, 32, 30, 255}}}) {
        SCOPED_TRACE(c.file);
        // Pictures of other tests may still hold decoded copies (asked for by their surface, never drawn).
        const std::size_t others = PictureResidency::shared().decodedCopies();
        Texture* texture = TextureCache::shared().addImage(c.file);
        ASSERT_NE(texture, nullptr);
        auto first = Renderer::createOffscreen(Size(40, 30));
        ASSERT_TRUE(first);
        const std::vector<uint32_t> drawn = drawnFrame(*first, texture);
        EXPECT_EQ(pixel(*first, 5, 4), c.at5x4);
        EXPECT_EQ(PictureResidency::shared().decodedCopies(), others);
        EXPECT_TRUE(texture->holdsPixels());

        first.reset(); // the renderer is lost, and its uploads with it
        auto second = Renderer::createOffscreen(Size(40, 30));
        SDL_Renderer* renderer = second->sdlRenderer();
        EXPECT_TRUE(texture->needsUpload(renderer));
        EXPECT_EQ(drawnFrame(*second, texture), drawn);
        EXPECT_EQ(PictureResidency::shared().decodedCopies(), others);

        // Dropped (its scene went) and decoded ahead: on the main thread between frames when there are no
        // workers, on a worker otherwise; either way the frame is the same.
        for (int workers : {0, 2}) {
            PictureDecoder::shared().setWorkerCount(workers);
            texture->releasePixels();
            EXPECT_FALSE(texture->holdsPixels());
            texture->prefetch();
            EXPECT_TRUE(texture->holdsPixels());
            if (workers == 0) {
                EXPECT_TRUE(PictureResidency::shared().uploadOneDecoded(renderer));
                EXPECT_FALSE(texture->needsUpload(renderer));
            }
            EXPECT_EQ(drawnFrame(*second, texture), drawn) << workers << " workers";
            EXPECT_EQ(PictureResidency::shared().decodedCopies(), others);
        }
        PictureDecoder::shared().setWorkerCount(PictureDecoder::defaultWorkerCount());
        TextureCache::shared().removeTextureForKey(c.file);
    }
}

namespace {

// Drawing that does not wait for decodes (a window's), with no time left in the frame for large uploads:
// what a window does in a frame whose work took its spare time.
class BandedUploadTest : public ::testing::Test {
protected:
    void SetUp() override { PictureDecoder::shared().setWorkerCount(0); }
    void TearDown() override {
        PictureResidency::shared().setDrawWaitsForDecodes(true);
        PictureResidency::shared().setDrawUploadSeconds(1e9);
        PictureDecoder::shared().setWorkerCount(PictureDecoder::defaultWorkerCount());
    }
    static void drawLikeAWindow() {
        PictureResidency::shared().setDrawWaitsForDecodes(false);
        PictureResidency::shared().setDrawUploadSeconds(0);
    }
    // The time a band of `rows` rows of `texture` takes by the renderer's estimate (the first band makes the
    // texture too).
    static double bandSeconds(const Texture& texture, SDL_Renderer* renderer, int rows) {
        const long long width = texture.getKeptPixelsWide();
        const bool made = texture.rowsLeftFor(renderer) < texture.getKeptPixelsHigh();
        return PictureResidency::shared().uploadCost().seconds(renderer,
                                                               made ? 0 : width * texture.getKeptPixelsHigh(),
                                                               static_cast<long long>(width * (rows + 0.5)));
    }
};

} // namespace

// A large picture that does not fit in the frame goes up in bands of rows in the frames' spare time: left
// out of every frame until it is whole (and those frames are not taken for still ones), then drawn exactly
// as the same picture uploaded whole.
TEST_F(BandedUploadTest, APictureUploadedInBandsDrawsAsOneUploadedWholeAndOnlyOnceWhole) {
    AssetDir assets;
    assets.writePng("wide-see-through.png", 640, 300, [](int x, int y) {
        return Rgba{static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 3), static_cast<uint8_t>(x ^ y),
                    static_cast<uint8_t>(x < 320 ? 255 : 100 + y % 100)};
    });
    assets.writePng("wide-opaque.png", 640, 300, [](int x, int y) {
        return Rgba{static_cast<uint8_t>(x * 5), static_cast<uint8_t>(200 - y % 200), 40, 255};
    });
    for (const char* file : {"wide-see-through.png", "wide-opaque.png"}) {
        SCOPED_TRACE(file);
        PictureResidency::shared().setDrawWaitsForDecodes(true);
        Texture* texture = TextureCache::shared().addImage(file);
        ASSERT_NE(texture, nullptr);
        auto renderer = Renderer::createOffscreen(Size(320, 150));
        SDL_Renderer* sdl = renderer->sdlRenderer();
        const std::vector<uint32_t> whole = drawnFrame(*renderer, texture);
        const std::vector<uint32_t> black(whole.size(), 0xFF000000u);
        ASSERT_NE(whole, black);

        texture->releasePixels();
        drawLikeAWindow();
        EXPECT_EQ(drawnFrame(*renderer, texture), black) << "too large for the frame: left out";
        EXPECT_EQ(PictureResidency::shared().bandedUploads(), 1u);
        renderer->beginFrame(renderer->getFrameSize());
        EXPECT_FALSE(renderer->frameUnchanged()) << "a frame that left a picture out is drawn again";
        renderer->discardFrame();

        int bands = 0;
        EXPECT_FALSE(PictureResidency::shared().uploadOneDecoded(sdl, bandSeconds(*texture, sdl, 8)))
            << "fewer rows than a band";
        while (texture->needsUpload(sdl)) {
            ASSERT_TRUE(PictureResidency::shared().uploadOneDecoded(sdl, bandSeconds(*texture, sdl, 40)));
            ASSERT_LT(++bands, 100);
            if (texture->needsUpload(sdl)) {
                EXPECT_EQ(drawnFrame(*renderer, texture), black) << "never drawn half uploaded";
            }
        }
        EXPECT_GE(bands, 5);
        EXPECT_EQ(PictureResidency::shared().bandedUploads(), 0u);
        EXPECT_EQ(drawnFrame(*renderer, texture), whole);
        TextureCache::shared().removeTextureForKey(file);
    }
}

// A picture dropped (its scene went) or freed while it goes up in bands leaves the line with everything it
// held; the uploads go on with the next picture.
TEST_F(BandedUploadTest, APictureDroppedOrFreedMidUploadLetsGoOfEverything) {
    AssetDir assets;
    for (const char* file : {"first.png", "second.png"})
        assets.writeSolidPng(file, 600, 400, RED);
    auto renderer = Renderer::createOffscreen(Size(60, 40));
    SDL_Renderer* sdl = renderer->sdlRenderer();
    drawLikeAWindow();
    const std::size_t copies = PictureResidency::shared().decodedCopies();
    RefPtr<Texture> dropped(TextureCache::shared().addImage("first.png"));
    RefPtr<Texture> freed(TextureCache::shared().addImage("second.png"));
    ASSERT_TRUE(dropped && freed);
    TextureCache::shared().removeAllTextures();
    for (Texture* texture : {dropped.get(), freed.get()})
        drawnFrame(*renderer, texture);
    ASSERT_EQ(PictureResidency::shared().bandedUploads(), 2u);

    ASSERT_TRUE(PictureResidency::shared().uploadOneDecoded(sdl, bandSeconds(*dropped, sdl, 50)));
    EXPECT_TRUE(dropped->needsUpload(sdl));
    dropped->releasePixels();
    EXPECT_FALSE(dropped->holdsPixels());
    EXPECT_EQ(PictureResidency::shared().bandedUploads(), 1u);

    ASSERT_TRUE(PictureResidency::shared().uploadOneDecoded(sdl, bandSeconds(*freed, sdl, 50)));
    EXPECT_TRUE(freed->needsUpload(sdl)) << "the next picture goes up from its first band";
    freed = nullptr;
    AutoreleasePool::shared().drain();
    EXPECT_EQ(PictureResidency::shared().bandedUploads(), 0u);
    EXPECT_EQ(PictureResidency::shared().decodedCopies(), copies);
    EXPECT_FALSE(PictureResidency::shared().uploadOneDecoded(sdl));

    // Dropped, it is decoded again and goes up whole when the frame has the time.
    PictureResidency::shared().setDrawUploadSeconds(1e9);
    drawnFrame(*renderer, dropped.get());
    EXPECT_FALSE(dropped->needsUpload(sdl));
    EXPECT_EQ(pixel(*renderer, 30, 20), RED);
}

// The upload cost per renderer, in its two parts: it starts at the software renderer's, takes the first
// measure as it is, rises at once to a slower upload, comes down slowly after quicker ones, ignores uploads
// too small to tell, and is kept apart per renderer.
TEST(UploadCostTest, FollowsEachRenderersMeasuredUploads) {
    UploadCost cost;
    const auto* gl = reinterpret_cast<const SDL_Renderer*>(0x1000);
    const auto* soft = reinterpret_cast<const SDL_Renderer*>(0x2000);
    const double made = UploadCost::kStartMadePerPixel, copied = UploadCost::kStartCopiedPerPixel;
    const long long pixels = 1 << 20;
    enum Part { Made, Copied };
    struct Step {
        const char* what;
        const SDL_Renderer* renderer;
        Part part;
        long long pixels;
        double perPixel; // of the upload noted
        double glMade, glCopied, softCopied;
    };
    const Step steps[] = {
        {"nothing measured", nullptr, Made, 0, 0, made, copied, copied},
        {"a first measure is taken as it is", gl, Made, pixels, 12e-9, 12e-9, copied, copied},
        {"the other part is its own", gl, Copied, pixels, 0.5e-9, 12e-9, 0.5e-9, copied},
        {"too small to tell", gl, Made, UploadCost::kMinMeasuredPixels - 1, 500e-9, 12e-9, 0.5e-9, copied},
        {"slower: at once", gl, Made, pixels, 20e-9, 20e-9, 0.5e-9, copied},
        {"quicker: an eighth of the way", gl, Made, pixels, 4e-9, 18e-9, 0.5e-9, copied},
        {"another renderer", soft, Copied, pixels, 2e-9, 18e-9, 0.5e-9, 2e-9},
    };
    for (const Step& step : steps) {
        const double seconds = step.perPixel * static_cast<double>(step.pixels);
        if (step.renderer && step.part == Made)
            cost.noteMade(step.renderer, step.pixels, seconds);
        else if (step.renderer)
            cost.noteCopied(step.renderer, step.pixels, seconds);
        EXPECT_NEAR(cost.seconds(gl, 1000, 0), step.glMade * 1000, 1e-15) << step.what;
        EXPECT_NEAR(cost.seconds(gl, 0, 1000), step.glCopied * 1000, 1e-15) << step.what;
        EXPECT_NEAR(cost.seconds(soft, 0, 1000), step.softCopied * 1000, 1e-15) << step.what;
        EXPECT_NEAR(cost.seconds(soft, 1000, 1000), (made + step.softCopied) * 1000, 1e-15) << step.what;
    }
    cost.forget(gl);
    EXPECT_EQ(cost.seconds(gl, 1000, 0), made * 1000)
        << "a renderer made at a freed one's address starts afresh";
}
