#include "NetFixture.hpp"

#include "app/PictureCache.hpp"

namespace nettest {
namespace {

using PictureCacheTest = NetTest;

// The cache takes only the names its own rule gives, whoever hands them over: nothing is read or written
// outside its folder, under a hidden name or under one that is not a picture name.
TEST_F(PictureCacheTest, NamesTheRuleWouldNotGiveAreNeitherStoredNorFound) {
    const std::vector<char> picture = [] {
        const std::string bytes = pngBytes();
        return std::vector<char>(bytes.begin(), bytes.end());
    }();
    ASSERT_TRUE(PictureCache::store("fine.png", picture));
    EXPECT_EQ(PictureCache::pathOf("fine.png"), cacheDir_ + "fine.png");
    EXPECT_TRUE(PictureCache::has("fine.png"));

    writeCacheFile(".hidden.png");
    const std::string refused[] = {"",
                                   "../escape.png",
                                   "sub/a.png",
                                   "a\\b.png",
                                   ".hidden.png",
                                   "-rf.png",
                                   "photo.jpg",
                                   std::string(252, 'n') + ".png"};
    for (const std::string& name : refused) {
        EXPECT_EQ(PictureCache::pathOf(name), "") << name;
        EXPECT_FALSE(PictureCache::has(name)) << name;
        EXPECT_FALSE(PictureCache::store(name, picture)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(root_ + "/escape.png"));
    EXPECT_EQ(countLog("IMAGE NAME REFUSED"), static_cast<int>(std::size(refused)));
}

} // namespace
} // namespace nettest
