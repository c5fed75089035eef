#include "engine/render/FontCache.hpp"
#include "engine/assets/FileUtils.hpp"
#include "support/TraceLines.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr const char* kFont = "common/font/marzel.ttf";
constexpr const char* kOtherFont = "font/BMJUA_ttf.ttf";

struct CloseFont {
    void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
};
struct FreeSurface {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using OwnFont = std::unique_ptr<TTF_Font, CloseFont>;
using SurfacePtr = std::unique_ptr<SDL_Surface, FreeSurface>;

// A font opened on its own at one size, with a face of its own: what every size had before faces were shared.
OwnFont openOnItsOwn(const std::vector<char>& bytes, int pointSize, int outline) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    OwnFont font(TTF_OpenFontRW(rw, 1, pointSize));
    if (font && outline > 0)
        TTF_SetFontOutline(font.get(), outline);
    return font;
}

// Both surfaces have the same size and the same pixels; and something was drawn.
void expectSamePixels(SDL_Surface* shared, SDL_Surface* own) {
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(shared->format->format, own->format->format);
    ASSERT_EQ(shared->w, own->w);
    ASSERT_EQ(shared->h, own->h);
    const std::size_t rowBytes = static_cast<std::size_t>(own->w) * own->format->BytesPerPixel;
    bool drawn = false;
    for (int y = 0; y < own->h; ++y) {
        const auto* a = static_cast<const unsigned char*>(shared->pixels) + y * shared->pitch;
        const auto* b = static_cast<const unsigned char*>(own->pixels) + y * own->pitch;
        ASSERT_EQ(std::memcmp(a, b, rowBytes), 0) << "row " << y;
        for (std::size_t i = 0; i < rowBytes && !drawn; ++i)
            drawn = b[i] != 0;
    }
    EXPECT_TRUE(drawn);
}

class FontCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileUtils::shared().setAssetRoot(HABIT_ASSETS_DIR);
        FontCache::shared().clear();
    }
    void TearDown() override {
        FontCache::shared().clear();
        FontCache::shared().setHinted(true);
    }
};

} // namespace

TEST_F(FontCacheTest, OneFacePerFileAndOutlineServesEverySize) {
    for (int size : {20, 36, 25, 20, 36})
        for (int outline : {0, 2})
            EXPECT_TRUE(FontCache::shared().font(kFont, size, outline));
    EXPECT_EQ(FontCache::shared().size(), 2u);
    EXPECT_TRUE(FontCache::shared().font(kOtherFont, 36));
    EXPECT_EQ(FontCache::shared().size(), 3u);
    EXPECT_FALSE(FontCache::shared().font("font/none.ttf", 20));
    EXPECT_EQ(FontCache::shared().size(), 3u);
}

// The face is resized under the fonts of every size, in any order: each still measures and draws exactly
// as a font opened on its own at its size (glyph metrics, kerning and shaping, line height, outline).
TEST_F(FontCacheTest, FontsOfOneFaceMeasureAndDrawLikeFontsOpenedAtEachSize) {
    const std::vector<int> sizes = {20, 36, 25, 20, 48, 21, 36, 25, 20};
    const std::vector<std::string> texts = {
        "AVAWAY To Tooth",
        "양치질을 열심히 하면 충치 괴물이 도망가요",
        "Brush 양치 123! fi ffl",
    };
    const SDL_Color white{255, 255, 255, 255};
    const std::vector<char> bytes =
        FileUtils::shared().getDataFromFile(FileUtils::shared().fullPathForFilename(kFont));
    ASSERT_FALSE(bytes.empty());
    for (int outline : {0, 2}) {
        SCOPED_TRACE("outline " + std::to_string(outline));
        // Every size's font is taken first and then used in turns, as labels of several sizes would.
        std::vector<Font> fonts;
        std::vector<OwnFont> own;
        for (int size : sizes) {
            fonts.push_back(FontCache::shared().font(kFont, size, outline));
            own.push_back(openOnItsOwn(bytes, size, outline));
            ASSERT_TRUE(fonts.back());
            ASSERT_TRUE(own.back());
        }
        for (const std::string& text : texts)
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                SCOPED_TRACE(text + " at " + std::to_string(sizes[i]));
                int w = 0, h = 0, ownW = 0, ownH = 0;
                ASSERT_TRUE(fonts[i].measure(text, w, h));
                ASSERT_EQ(TTF_SizeUTF8(own[i].get(), text.c_str(), &ownW, &ownH), 0);
                EXPECT_EQ(w, ownW);
                EXPECT_EQ(h, ownH);
                EXPECT_EQ(fonts[i].lineSkip(), TTF_FontLineSkip(own[i].get()));
                SurfacePtr drawn(fonts[i].render(text, white));
                SurfacePtr ownDrawn(TTF_RenderUTF8_Blended(own[i].get(), text.c_str(), white));
                expectSamePixels(drawn.get(), ownDrawn.get());
            }
        EXPECT_EQ(FontCache::shared().size(), outline == 0 ? 1u : 2u);
    }
}

// A scene about to come opens its font ahead: the face its labels then use, with no log line when the
// file is not there (yet), which the label that asks for it later still reports.
TEST_F(FontCacheTest, PreparingOpensTheFaceAheadAndIsSilentWhenTheFileIsMissing) {
    test::TraceRecorder trace;
    FontCache::shared().prepare(kFont);
    EXPECT_EQ(FontCache::shared().size(), 1u);
    EXPECT_TRUE(FontCache::shared().font(kFont, 31));
    EXPECT_EQ(FontCache::shared().size(), 1u) << "the prepared face serves every size";
    FontCache::shared().prepare("font/none.ttf");
    EXPECT_EQ(FontCache::shared().size(), 1u);
    EXPECT_TRUE(test::parsedEvents(trace.lines, "log").empty());
    EXPECT_FALSE(FontCache::shared().font("font/none.ttf", 20));
    EXPECT_EQ(test::parsedEvents(trace.lines, "log").size(), 1u);
}

// Unhinted faces (the browser's) draw the same text without the auto-hinter: other pixels, the same line
// height and about the same width, so labels keep their layout.
TEST_F(FontCacheTest, UnhintedFacesDrawOtherPixelsInAboutTheSameRoom) {
    const std::string text = "양치 time";
    const SDL_Color black{0, 0, 0, 255};
    int hintedWidth = 0, unhintedWidth = 0, height = 0;
    const Font hinted = FontCache::shared().font(kFont, 20);
    ASSERT_TRUE(hinted.measure(text, hintedWidth, height));
    const int hintedSkip = hinted.lineSkip();
    SurfacePtr hintedPixels(hinted.render(text, black));
    FontCache::shared().clear();
    FontCache::shared().setHinted(false);
    const Font unhinted = FontCache::shared().font(kFont, 20);
    ASSERT_TRUE(unhinted.measure(text, unhintedWidth, height));
    SurfacePtr unhintedPixels(unhinted.render(text, black));
    EXPECT_EQ(unhinted.lineSkip(), hintedSkip);
    EXPECT_NEAR(unhintedWidth, hintedWidth, 2 + hintedWidth / 20);
    ASSERT_TRUE(hintedPixels && unhintedPixels);
    bool differ = hintedPixels->w != unhintedPixels->w || hintedPixels->h != unhintedPixels->h;
    for (int y = 0; y < hintedPixels->h && !differ; ++y)
        differ = std::memcmp(static_cast<const char*>(hintedPixels->pixels) + y * hintedPixels->pitch,
                             static_cast<const char*>(unhintedPixels->pixels) + y * unhintedPixels->pitch,
                             static_cast<std::size_t>(hintedPixels->w) * 4) != 0;
    EXPECT_TRUE(differ) << "the hinter had no part in the hinted pixels";
}
