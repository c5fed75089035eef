#include "engine/render/FontFace.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/render/Font.hpp"

#include <SDL_ttf.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace engine;

// SDL_ttf reads glyphs from the font's bytes lazily, long after opening: the face holds them, so a face
// whose opener let go of the bytes still measures (the sanitizer build sees any read of freed bytes).
TEST(FontFaceTest, KeepsTheFontBytesAliveAsLongAsItIsOpen) {
    FileUtils::shared().setAssetRoot(HABIT_ASSETS_DIR);
    ASSERT_TRUE(TTF_WasInit() || TTF_Init() == 0);
    auto bytes = std::make_shared<const std::vector<char>>(FileUtils::shared().getDataFromFile(
        FileUtils::shared().fullPathForFilename("common/font/marzel.ttf")));
    ASSERT_FALSE(bytes->empty());
    std::string error;
    std::unique_ptr<FontFace> face = FontFace::open(bytes, 20, 0, true, error);
    ASSERT_NE(face, nullptr) << error;
    std::weak_ptr<const std::vector<char>> watch = bytes;
    bytes.reset();
    EXPECT_FALSE(watch.expired());
    int small = 0, large = 0, h = 0;
    EXPECT_TRUE(Font(face.get(), 20).measure("양치 time", small, h));
    EXPECT_TRUE(Font(face.get(), 40).measure("양치 time", large, h));
    EXPECT_GT(large, small);
    face.reset();
    EXPECT_TRUE(watch.expired()) << "the bytes go with the last face made from them";
}

TEST(FontFaceTest, BytesThatAreNotAFontGiveNoFace) {
    ASSERT_TRUE(TTF_WasInit() || TTF_Init() == 0);
    std::string error;
    auto notAFont = std::make_shared<const std::vector<char>>(std::vector<char>(64, 'x'));
    EXPECT_EQ(FontFace::open(notAFont, 20, 0, true, error), nullptr);
    EXPECT_FALSE(error.empty());
}
