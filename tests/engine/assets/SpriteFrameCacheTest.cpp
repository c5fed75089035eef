/*
 * Builds sprite sheets as plist text, loads them through the shared frame cache and checks the
 * frames, the log lines and the pixels drawn from them. Small string builders write one frame
 * entry in each of three sheet formats, and others wrap the entries and metadata into a document.
 * The fixture puts a sheet picture with known colours in a temporary asset tree, so a drawn pixel
 * tells which part of the sheet it came from. The caches are process-wide, so cases that count
 * frames clear them between rounds. Two further tests cover the texture and animation caches
 * directly.
 */
#include "engine/render/MediaTestFixtures.hpp"

#include "engine/assets/Animation.hpp"
#include "engine/assets/SpriteFrameCache.hpp"
#include "engine/assets/TextureCache.hpp"
#include "engine/platform/EngineReset.hpp"
#include "engine/scene/Sprite.hpp"

using namespace engine;
using namespace mediatest;

namespace {

// The sheet picture, 64 x 32: the left half red; at (32, 8) a 16 x 8 picture stored turned clockwise
// (8 wide, 16 high) whose upright left half is blue and right half green; white elsewhere.
Rgba sheetPixel(int x, int y) {
    // Covers the 32 x 32 region that the red.png frames cut out.
    if (x < 32)
        return RED;
    // The upright pixel (x, y) is stored at (39 - y, 8 + x), so the upright left edge lies along
    // the stored top row. Rows 8 to 15 are therefore the blue left half and rows 16 to 23 the
    // green right half.
    if (x >= 32 && x < 40 && y >= 8 && y < 24)
        return y - 8 < 8 ? BLUE : GREEN;
    return Rgba{255, 255, 255, 255};
}

// Both arguments are pasted in as raw XML without escaping. A name with an ampersand must arrive
// already written as an entity, and a caller may pass CDATA.
std::string plist(const std::string& frames, const std::string& metadata) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>frames</key><dict>)" +
           frames + "</dict><key>metadata</key><dict>" + metadata + "</dict></dict></plist>";
}

// The frame rectangle gives the upright width and height even when rotated is set: {{32,8},{16,8}}
// then covers 8 x 16 pixels of the sheet. sourceColorRect is a fixed 1 x 1 that matches no frame,
// so a reader taking the size from it would fail the rectangle checks.
std::string format2Frame(const std::string& name, const std::string& frame, const std::string& offset,
                         bool rotated, const std::string& sourceSize) {
    return "<key>" + name + "</key><dict><key>frame</key><string>" + frame +
           "</string><key>offset</key><string>" + offset + "</string><key>rotated</key>" +
           (rotated ? "<true/>" : "<false/>") +
           "<key>sourceColorRect</key><string>{{0,0},{1,1}}</string><key>sourceSize</key><string>" +
           sourceSize + "</string></dict>";
}

// Carries the same facts as format 2 under other keys. spriteSize is a constant {1,1}, so the
// expected 16 x 8 can only come from textureRect.
std::string format3Frame(const std::string& name, const std::string& rect, const std::string& offset,
                         bool rotated, const std::string& sourceSize) {
    return "<key>" + name + "</key><dict><key>aliases</key><array/><key>spriteOffset</key><string>" + offset +
           "</string><key>spriteSize</key><string>{1,1}</string><key>spriteSourceSize</key><string>" +
           sourceSize + "</string><key>textureRect</key><string>" + rect +
           "</string><key>textureRotated</key>" + (rotated ? "<true/>" : "<false/>") + "</dict>";
}

// This format has one plain number per key instead of brace strings, and no rotation key is
// written. The numbers go out as reals, so 40 becomes "40.000000" and the reader has to accept
// that for whole pixels too.
std::string format0Frame(const std::string& name, int x, int y, int w, int h, float ox, float oy, int ow,
                         int oh) {
    auto i = [](const char* k, double v) {
        return std::string("<key>") + k + "</key><real>" + std::to_string(v) + "</real>";
    };
    return "<key>" + name + "</key><dict>" + i("x", x) + i("y", y) + i("width", w) + i("height", h) +
           i("offsetX", ox) + i("offsetY", oy) + i("originalWidth", ow) + i("originalHeight", oh) + "</dict>";
}

// The texture name is relative to the sheet's folder: "sheet.png" in sheets/sheet.plist means
// sheets/sheet.png.
std::string meta(int format, const std::string& texture) {
    return "<key>format</key><integer>" + std::to_string(format) +
           "</integer><key>textureFileName</key><string>" + texture + "</string>";
}

// The frame cache outlives each test, so the engine state is reset in TearDown, which runs while
// the asset directory member still exists.
class SpriteFrameCacheTest : public ::testing::Test {
protected:
    void SetUp() override { assets.writePng("sheets/sheet.png", 64, 32, sheetPixel); }
    void TearDown() override { engine::resetEngineState(); }
    SpriteFrameCache& cache = SpriteFrameCache::shared();
    AssetDir assets;
};

// With the anchor and position at zero and an identity transform, the sprite starts at the frame's
// corner and fills a frame of its own size. Pixels may be read once this returns, since the frame
// has been ended.
void drawAlone(Renderer& renderer, Sprite* sprite) {
    sprite->setAnchorPoint(Vec2());
    sprite->setPosition(0, 0);
    renderer.beginFrame(renderer.getFrameSize());
    sprite->visit(renderer, AffineTransform::identity());
    renderer.endFrame();
}

} // namespace

// Describes the same two frames in each format and expects identical results, so the checks in the
// loop do not depend on the format.
TEST_F(SpriteFrameCacheTest, EverySheetFormatGivesTheSameFrames) {
    struct Case {
        const char* label;
        std::string frames;
        int format;
    };
    const Case cases[] = {
        {"format 2",
         format2Frame("red.png", "{{0,0},{32,32}}", "{0,0}", false, "{32,32}") +
             format2Frame("trim.png", "{{40,0},{16,8}}", "{4,-2}", false, "{40,20}"),
         2},
        {"format 3",
         format3Frame("red.png", "{{0,0},{32,32}}", "{0,0}", false, "{32,32}") +
             format3Frame("trim.png", "{{40,0},{16,8}}", "{4,-2}", false, "{40,20}"),
         3},
        {"format 0",
         format0Frame("red.png", 0, 0, 32, 32, 0, 0, 32, 32) +
             format0Frame("trim.png", 40, 0, 16, 8, 4, -2, 40, 20),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Drops the frames of the previous format, which have the same names and would otherwise
        // hide a sheet that failed to load.
        cache.removeSpriteFrames();
        assets.writeText("sheets/sheet.plist", plist(c.frames, meta(c.format, "sheet.png")));
        cache.addSpriteFramesWithFile("sheets/sheet.plist");
        EXPECT_TRUE(cache.isSpriteFramesWithFileLoaded("sheets/sheet.plist"));
        ASSERT_EQ(cache.size(), 2u);
        SpriteFrame* trim = cache.getSpriteFrameByName("trim.png");
        ASSERT_NE(trim, nullptr);
        EXPECT_EQ(trim->getRect(), Rect(40, 0, 16, 8));
        EXPECT_EQ(trim->getOffset(), Vec2(4, -2));
        EXPECT_EQ(trim->getOriginalSize(), Size(40, 20));
        EXPECT_FALSE(trim->isRotated());
        // The picture is found beside the sheet.
        EXPECT_EQ(trim->getTexture()->getName(), "sheets/sheet.png");

        // A trimmed frame keeps the original size; its region sits inside moved by the offset (y up).
        Sprite* sprite = Sprite::createWithSpriteFrameName("trim.png");
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->getContentSize(), Size(40, 20));
        EXPECT_EQ(sprite->getImageName(), "trim.png");
        Vec2 corners[4], uvs[4];
        ASSERT_TRUE(sprite->frameQuad(corners, uvs));
        // The 16 x 8 region is centred in 40 x 20 and then moved by (4, -2): x = (40 - 16) / 2 + 4
        // = 16 and y = (20 - 8) / 2 - 2 = 4. The opposite corner is 16 and 8 further, at (32, 12).
        EXPECT_EQ(corners[0], Vec2(16, 4));
        EXPECT_EQ(corners[2], Vec2(32, 12));
        // Corner 3 is the upper left one. Texture coordinates count down from the top of the
        // sheet, so the region at x 40, y 0 of a 64 wide picture starts at (0.625, 0).
        EXPECT_EQ(uvs[3], Vec2(40.0f / 64, 0));
    }
}

TEST_F(SpriteFrameCacheTest, RotatedFrameDrawsUpright) {
    for (int format : {2, 3}) {
        SCOPED_TRACE(format);
        cache.removeSpriteFrames();
        std::string frame = format == 2 ? format2Frame("rot.png", "{{32,8},{16,8}}", "{0,0}", true, "{16,8}")
                                        : format3Frame("rot.png", "{{32,8},{16,8}}", "{0,0}", true, "{16,8}");
        assets.writeText("sheets/sheet.plist", plist(frame, meta(format, "sheet.png")));
        cache.addSpriteFramesWithFile("sheets/sheet.plist");
        SpriteFrame* rot = cache.getSpriteFrameByName("rot.png");
        ASSERT_NE(rot, nullptr);
        EXPECT_TRUE(rot->isRotated());
        RefPtr<Sprite> sprite(Sprite::createWithSpriteFrame(rot));
        EXPECT_EQ(sprite->getContentSize(), Size(16, 8));

        // The frame has the upright size, so columns 0 to 7 show the left half and 8 to 15 the
        // right half. The samples at x 2 and x 13 are mirror images of each other.
        auto renderer = Renderer::createOffscreen(Size(16, 8));
        drawAlone(*renderer, sprite.get());
        EXPECT_EQ(pixel(*renderer, 2, 4), BLUE);
        EXPECT_EQ(pixel(*renderer, 13, 4), GREEN);

        // The flip has to act on the upright picture. Mirroring along the sheet's own x axis would
        // swap top and bottom of this turned frame and leave both samples unchanged.
        sprite->setFlippedX(true);
        drawAlone(*renderer, sprite.get());
        EXPECT_EQ(pixel(*renderer, 2, 4), GREEN);
        EXPECT_EQ(pixel(*renderer, 13, 4), BLUE);
    }
}

TEST_F(SpriteFrameCacheTest, BadSheetsLogAndAddNothing) {
    struct Case {
        const char* label;
        const char* file;
        std::string text; // empty: the file is not written
        const char* logged;
    };
    // The last sheet is well formed and fails only on its picture, so it shows that frames are not
    // added before the picture has loaded.
    const Case cases[] = {
        {"missing file", "sheets/none.plist", "", "SpriteFrameCache: cannot find sheets/none.plist"},
        {"not a plist", "sheets/bad.plist", "<plist><dict><key>frames</key>",
         "SpriteFrameCache: cannot read"},
        {"no frames", "sheets/empty.plist", "<plist><dict><key>metadata</key><dict/></dict></plist>",
         "has no frames"},
        {"missing picture", "sheets/nopic.plist",
         plist(format2Frame("a.png", "{{0,0},{2,2}}", "{0,0}", false, "{2,2}"), meta(2, "gone.png")),
         "cannot load its picture sheets/gone.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.text.empty())
            assets.writeText(c.file, c.text);
        // A new capture for each case, so a line logged by an earlier sheet cannot match.
        LogCapture logs;
        cache.addSpriteFramesWithFile(c.file);
        // The cache is not cleared between cases, so a frame added by any of them would show up
        // here. The sheet must not count as loaded either.
        EXPECT_EQ(cache.size(), 0u);
        EXPECT_FALSE(cache.isSpriteFramesWithFileLoaded(c.file));
        EXPECT_TRUE(logs.contains(c.logged)) << (logs.lines().empty() ? "no log" : logs.lines().back());
    }
}

// Entities, CDATA sections and Windows line ends read as the plain text they stand for.
TEST_F(SpriteFrameCacheTest, UncommonSheetShapesGiveTheSameFrames) {
    struct Case {
        const char* label;
        std::string text;
        const char* name;
    };
    std::string crlf =
        plist(format2Frame("a.png", "{{40,0},{16,8}}", "{4,-2}", true, "{40,20}"), meta(2, "x"));
    // Puts a line break between adjacent tags only, never inside a value: "</key><dict>" is split,
    // "<key>a.png" is not. Each replacement turns two characters into four, and adding 3 moves on
    // to the shifted "<".
    for (std::size_t at = 0; (at = crlf.find("><", at)) != std::string::npos; at += 3)
        crlf.replace(at, 2, ">\r\n<");
    const Case cases[] = {
        {"entity in the name",
         plist(format2Frame("a&amp;b.png", "{{40,0},{16,8}}", "{4,-2}", true, "{40,20}"), meta(2, "x")),
         "a&b.png"},
        {"CDATA rect",
         plist(format2Frame("a.png", "<![CDATA[{{40,0},{16,8}}]]>", "{4,-2}", true, "{40,20}"), meta(2, "x")),
         "a.png"},
        {"Windows line ends", crlf, "a.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        cache.removeSpriteFrames();
        // The sheet file is not written in this test, so the frames can only come from the text in
        // memory. The picture is passed explicitly because the metadata names "x", which does not
        // exist.
        cache.addSpriteFramesWithData("sheets/sheet.plist", c.text.data(), c.text.size(), "sheets/sheet.png");
        ASSERT_EQ(cache.size(), 1u);
        SpriteFrame* frame = cache.getSpriteFrameByName(c.name);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getRect(), Rect(40, 0, 16, 8));
        EXPECT_TRUE(frame->isRotated());
        EXPECT_EQ(frame->getOffset(), Vec2(4, -2));
        EXPECT_EQ(frame->getOriginalSize(), Size(40, 20));
    }
}

// One bad entry must not cost the sheet its good ones. In the 64 x 32 picture, outside.png would
// reach x = 60 + 16 = 76, and rotatedOutside.png, stored 40 wide, would reach x = 32 + 40 = 72.
// broken.png has a rectangle without a size.
TEST_F(SpriteFrameCacheTest, FramesOutsideThePictureOrMalformedAreSkipped) {
    std::string frames = format2Frame("ok.png", "{{0,0},{32,32}}", "{0,0}", false, "{32,32}") +
                         format2Frame("outside.png", "{{60,0},{16,8}}", "{0,0}", false, "{16,8}") +
                         format2Frame("rotatedOutside.png", "{{32,8},{8,40}}", "{0,0}", true, "{8,40}") +
                         "<key>broken.png</key><dict><key>frame</key><string>{{0,0}}</string></dict>";
    assets.writeText("sheets/sheet.plist", plist(frames, meta(2, "sheet.png")));
    LogCapture logs;
    cache.addSpriteFramesWithFile("sheets/sheet.plist");
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_NE(cache.getSpriteFrameByName("ok.png"), nullptr);
    EXPECT_TRUE(logs.contains("frame outside.png lies outside"));
    EXPECT_TRUE(logs.contains("frame broken.png is malformed"));
}

// The metadata names a picture that does not exist, so the sheet loads only if the given path is
// used instead. That path is taken as it stands, not relative to the sheet's folder.
TEST_F(SpriteFrameCacheTest, ExplicitPictureReplacesTheNamedOne) {
    assets.writeSolidPng("other/green.png", 64, 32, GREEN);
    assets.writeText(
        "sheets/sheet.plist",
        plist(format2Frame("a.png", "{{0,0},{4,4}}", "{0,0}", false, "{4,4}"), meta(2, "missing.png")));
    cache.addSpriteFramesWithFile("sheets/sheet.plist", "other/green.png");
    SpriteFrame* frame = cache.getSpriteFrameByName("a.png");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getTexture()->getName(), "other/green.png");
}

// Both sheets define "shared" with different rectangles, so the one found later tells which sheet
// it came from.
TEST_F(SpriteFrameCacheTest, RemovingASheetRemovesOnlyTheFramesItStillOwns) {
    assets.writeText("sheets/a.plist",
                     plist(format2Frame("a1", "{{0,0},{4,4}}", "{0,0}", false, "{4,4}") +
                               format2Frame("shared", "{{0,0},{4,4}}", "{0,0}", false, "{4,4}"),
                           meta(2, "sheet.png")));
    assets.writeText("sheets/b.plist",
                     plist(format2Frame("b1", "{{0,0},{4,4}}", "{0,0}", false, "{4,4}") +
                               format2Frame("shared", "{{4,0},{2,2}}", "{0,0}", false, "{2,2}"),
                           meta(2, "sheet.png")));
    cache.addSpriteFramesWithFile("sheets/a.plist");
    cache.addSpriteFramesWithFile("sheets/b.plist");
    // Two frames from each sheet make three entries, because the second "shared" replaces the
    // first.
    ASSERT_EQ(cache.size(), 3u);

    cache.removeSpriteFramesFromFile("sheets/a.plist");
    EXPECT_EQ(cache.getSpriteFrameByName("a1"), nullptr);
    EXPECT_NE(cache.getSpriteFrameByName("b1"), nullptr);
    ASSERT_NE(cache.getSpriteFrameByName("shared"), nullptr) << "b's newer frame of the same name stays";
    EXPECT_EQ(cache.getSpriteFrameByName("shared")->getRect(), Rect(4, 0, 2, 2));
    EXPECT_FALSE(cache.isSpriteFramesWithFileLoaded("sheets/a.plist"));

    // The sheet can be loaded again after removal.
    cache.addSpriteFramesWithFile("sheets/a.plist");
    // Removal must also have cleared the record that the sheet was loaded, or a second load could
    // be taken as already done.
    EXPECT_NE(cache.getSpriteFrameByName("a1"), nullptr);
}

// Once the caches are empty, the frame and its texture live on only through the references that
// the sprite and the animation hold. Both must be created before the clearing, since they look the
// frame up by name.
TEST_F(SpriteFrameCacheTest, SpritesKeepDrawingAfterTheCachesAreEmptied) {
    assets.writeText(
        "sheets/sheet.plist",
        plist(format2Frame("red.png", "{{0,0},{32,32}}", "{0,0}", false, "{32,32}"), meta(2, "sheet.png")));
    cache.addSpriteFramesWithFile("sheets/sheet.plist");
    RefPtr<Sprite> fromSheet(Sprite::createWithSpriteFrameName("red.png"));
    RefPtr<Animation> animation(
        Animation::createWithSpriteFrames({cache.getSpriteFrameByName("red.png")}, 0.1f));
    ASSERT_TRUE(fromSheet);

    cache.removeSpriteFrames();
    TextureCache::shared().removeAllTextures();
    EXPECT_EQ(TextureCache::shared().size(), 0u);
    EXPECT_EQ(cache.getSpriteFrameByName("red.png"), nullptr);

    auto renderer = Renderer::createOffscreen(Size(32, 32));
    drawAlone(*renderer, fromSheet.get());
    EXPECT_EQ(pixel(*renderer, 16, 16), RED);
    ASSERT_EQ(animation->getFrames().size(), 1u);
    // 64 is the width of the whole sheet picture, not of the 32 wide frame, so this reaches the
    // texture through the animation's frame.
    EXPECT_EQ(animation->getFrames()[0]->getTexture()->getPixelsWide(), 64);
}

// Does not use the fixture, so it makes its own asset directory. The size check near the end
// relies on the shared texture cache being empty at the start.
TEST(TextureCacheTest, LoadsOnceAndLogsMissingOrBrokenFiles) {
    AssetDir assets;
    assets.writeSolidPng("a.png", 3, 5, RED);
    assets.writeText("broken.png", "this is not a picture");
    TextureCache& textures = TextureCache::shared();
    Texture* first = textures.addImage("a.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getContentSize(), Size(3, 5));
    // The same pointer shows that the second request is answered from the cache and not by a new
    // texture.
    EXPECT_EQ(textures.addImage("a.png"), first);
    EXPECT_EQ(textures.getTextureForKey("a.png"), first);

    LogCapture logs;
    EXPECT_EQ(textures.addImage("nothing.png"), nullptr);
    EXPECT_TRUE(logs.contains("TextureCache: cannot find nothing.png"));
    EXPECT_EQ(textures.addImage("broken.png"), nullptr);
    EXPECT_TRUE(logs.contains("Texture: cannot decode broken.png"));
    // Neither failed load leaves an entry behind, so a.png is still the only one.
    EXPECT_EQ(textures.size(), 1u);

    // Removal by pointer must also free the key. The pointer is not used after this, as the cache
    // may have held the last reference.
    textures.removeTexture(first);
    EXPECT_EQ(textures.getTextureForKey("a.png"), nullptr);
}

TEST(AnimationCacheTest, HoldsAnimationsByName) {
    AnimationCache& animations = AnimationCache::shared();
    // The cache is shared by the whole process, so it is emptied first to make the final count of
    // zero depend on this test alone.
    animations.removeAll();
    Animation* walk = Animation::create();
    walk->setDelayPerUnit(0.5f);
    animations.addAnimation(walk, "walk");
    EXPECT_EQ(animations.getAnimation("walk"), walk);
    EXPECT_EQ(animations.getAnimation("run"), nullptr);
    animations.removeAnimation("walk");
    EXPECT_EQ(animations.size(), 0u);
}
