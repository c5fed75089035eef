/*
 * Draws known shapes and pictures through the renderer and checks the result by reading single
 * pixels back, from an offscreen frame or from a saved screenshot. Drawing goes between beginFrame
 * and endFrame, and pixels are read after endFrame. Quads are given in design points with y
 * running up, while pixel reads count rows from the top, so a test that uses pixelAtPoint keeps
 * design size and frame size equal. Sprite tests first write their pictures to a temporary
 * AssetDir, then visit the node tree with an identity transform.
 */
#include "engine/render/MediaTestFixtures.hpp"

#include "engine/assets/Texture.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Sprite.hpp"

#include <SDL_image.h>

using namespace engine;
using namespace mediatest;

namespace {

// Corners run from the bottom-left along the bottom edge, then up and back. The uvs arrays below
// pair with this order index by index, so changing it would turn or flip the drawn textures.
void rectCorners(Vec2 out[4], float x, float y, float w, float h) {
    out[0] = Vec2(x, y);
    out[1] = Vec2(x + w, y);
    out[2] = Vec2(x + w, y + h);
    out[3] = Vec2(x, y + h);
}

// EXPECT is used because gtest's ASSERT macros return nothing and so cannot stand in a function
// with a return value.
std::unique_ptr<Renderer> offscreen(float w, float h) {
    auto renderer = Renderer::createOffscreen(Size(w, h));
    EXPECT_NE(renderer, nullptr);
    return renderer;
}

} // namespace

TEST(RendererTest, DesignPointsMapBottomLeftUpAndScalePerAxis) {
    // Design 100 x 50 on a 200 x 200 frame: x doubles, y quadruples, y runs up.
    auto renderer = offscreen(200, 200);
    renderer->beginFrame(Size(100, 50));
    Vec2 quad[4];
    rectCorners(quad, 0, 0, 10, 5); // design bottom-left corner -> pixels x 0..20, rows 180..200
    renderer->drawColorQuad(quad, Color4B{255, 0, 0, 255});
    renderer->endFrame();
    // The quad spans 10 * 2 = 20 pixels across and 5 * 4 = 20 rows, counted up from row 200. The
    // first two points lie inside it, (19, 181) close to its far corner; x 25 is past its right
    // edge and row 175 above its top.
    EXPECT_EQ(pixel(*renderer, 5, 195), RED);
    EXPECT_EQ(pixel(*renderer, 19, 181), RED);
    EXPECT_EQ(pixel(*renderer, 25, 195), BLACK);
    EXPECT_EQ(pixel(*renderer, 5, 175), BLACK);
    // Drawn top-down, the quad would cover rows 0 to 19 and this pixel would be red.
    EXPECT_EQ(pixel(*renderer, 5, 5), BLACK) << "y must not be drawn top-down";
}

TEST(RendererTest, BeginFrameClearsToBlackAndCountsDrawCalls) {
    auto renderer = offscreen(20, 20);
    Vec2 quad[4];
    rectCorners(quad, 0, 0, 20, 20);
    renderer->beginFrame(Size(20, 20));
    renderer->drawColorQuad(quad, Color4B{0, 0, 255, 255});
    renderer->drawColorQuad(quad, Color4B{0, 255, 0, 255});
    renderer->endFrame();
    // Both quads count, although the second hides the first completely.
    EXPECT_EQ(renderer->drawCalls(), 2u);
    EXPECT_EQ(pixel(*renderer, 10, 10), GREEN);
    // An empty frame: if beginFrame did not clear, the green of the last frame would still be
    // there.
    renderer->beginFrame(Size(20, 20));
    renderer->endFrame();
    EXPECT_EQ(renderer->drawCalls(), 0u);
    EXPECT_EQ(pixel(*renderer, 10, 10), BLACK);
}

TEST(RendererTest, OpacityBlendsOverWhatIsBelow) {
    auto renderer = offscreen(10, 10);
    Vec2 quad[4];
    rectCorners(quad, 0, 0, 10, 10);
    renderer->beginFrame(Size(10, 10));
    renderer->drawColorQuad(quad, Color4B{255, 255, 255, 255});
    renderer->drawColorQuad(quad, Color4B{0, 0, 0, 128}); // half-transparent black over white
    renderer->endFrame();
    // Alpha 128 keeps 1 - 128/255 of the white, which is 127; the tolerance leaves room for
    // rounding in the blend.
    Rgba c = pixel(*renderer, 5, 5);
    EXPECT_NEAR(c.r, 127, 3);
    EXPECT_NEAR(c.g, 127, 3);
}

TEST(RendererTest, ZOrderDecidesWhichOverlappingSpriteIsOnTop) {
    AssetDir assets;
    assets.writeSolidPng("red.png", 40, 40, RED);
    assets.writeSolidPng("green.png", 40, 40, GREEN);
    RefPtr<Node> root(Node::create());
    Sprite* red = Sprite::create("red.png");
    Sprite* green = Sprite::create("green.png");
    ASSERT_TRUE(red && green);
    red->setPosition(40, 40);
    green->setPosition(60, 60); // overlaps red on 40..60 x 40..60
    root->addChild(red, 2);
    root->addChild(green, 1); // added later but lower z: drawn first

    auto renderer = offscreen(100, 100);
    renderer->beginFrame(Size(100, 100));
    root->visit(*renderer, AffineTransform::identity());
    renderer->endFrame();
    // Positions are the sprites' centres, so red spans 20..60 and green 40..80 on both axes. The
    // four points lie in both, in green only, in red only and in neither.
    EXPECT_EQ(pixelAtPoint(*renderer, 50, 50), RED);
    EXPECT_EQ(pixelAtPoint(*renderer, 75, 75), GREEN);
    EXPECT_EQ(pixelAtPoint(*renderer, 25, 25), RED);
    EXPECT_EQ(pixelAtPoint(*renderer, 90, 10), BLACK);

    // Red goes from above green's order 1 to below it after a frame was already drawn, so the next
    // visit must follow the new order and not one kept from the first.
    red->setLocalZOrder(0);
    renderer->beginFrame(Size(100, 100));
    root->visit(*renderer, AffineTransform::identity());
    renderer->endFrame();
    EXPECT_EQ(pixelAtPoint(*renderer, 50, 50), GREEN);
}

TEST(RendererTest, RotatedSpriteCoversTheTurnedBox) {
    // A 60 x 10 bar, turned 90 degrees about its centre, becomes a 10 x 60 column.
    AssetDir assets;
    assets.writeSolidPng("bar.png", 60, 10, BLUE);
    RefPtr<Node> root(Node::create());
    Sprite* bar = Sprite::create("bar.png");
    ASSERT_NE(bar, nullptr);
    bar->setPosition(50, 50);
    bar->setRotation(90);
    root->addChild(bar);

    auto renderer = offscreen(100, 100);
    renderer->beginFrame(Size(100, 100));
    root->visit(*renderer, AffineTransform::identity());
    renderer->endFrame();
    // The column spans x 45..55 and y 20..80. The two black points would be blue on the unturned
    // bar, which spans x 20..80. A bar turned the other way covers the same box, so the direction
    // of rotation is not checked here.
    EXPECT_EQ(pixelAtPoint(*renderer, 50, 75), BLUE);
    EXPECT_EQ(pixelAtPoint(*renderer, 50, 25), BLUE);
    EXPECT_EQ(pixelAtPoint(*renderer, 75, 50), BLACK);
    EXPECT_EQ(pixelAtPoint(*renderer, 25, 50), BLACK);
}

TEST(RendererTest, ColourAndOpacityTintTheTexture) {
    AssetDir assets;
    assets.writeSolidPng("white.png", 20, 20, Rgba{255, 255, 255, 255});
    Sprite* sprite = Sprite::create("white.png");
    ASSERT_NE(sprite, nullptr);
    // The sprite has no parent to hold it, so this reference does for the whole test.
    RefPtr<Sprite> keep(sprite);
    // With the anchor at its corner, the sprite at the origin fills the 20 x 20 frame exactly.
    sprite->setAnchorPoint(Vec2());
    sprite->setColor(Color3B{255, 0, 0});
    auto renderer = offscreen(20, 20);
    renderer->beginFrame(Size(20, 20));
    sprite->visit(*renderer, AffineTransform::identity());
    renderer->endFrame();
    EXPECT_EQ(pixel(*renderer, 10, 10), RED);

    // At opacity 0 the red tint must leave nothing behind, only the cleared black.
    sprite->setOpacity(0);
    renderer->beginFrame(Size(20, 20));
    sprite->visit(*renderer, AffineTransform::identity());
    renderer->endFrame();
    EXPECT_EQ(pixel(*renderer, 10, 10), BLACK);
}

TEST(RendererTest, ScreenshotIsAPngOfTheFrameSize) {
    AssetDir assets;
    auto renderer = offscreen(64, 32);
    Vec2 quad[4];
    rectCorners(quad, 0, 0, 32, 32);
    // The design size is twice the frame size on purpose: a screenshot that took the design size
    // would come out 128 x 64.
    renderer->beginFrame(Size(128, 64));
    renderer->drawColorQuad(quad, Color4B{255, 0, 0, 255});
    renderer->endFrame();
    std::string file = assets.path("shot.png");
    ASSERT_TRUE(renderer->saveScreenshot(file));
    SDL_Surface* shot = IMG_Load(file.c_str());
    ASSERT_NE(shot, nullptr) << IMG_GetError();
    EXPECT_EQ(shot->w, 64);
    EXPECT_EQ(shot->h, 32);
    SDL_FreeSurface(shot);

    // Listening starts after the good save, so the line found below can only come from the failing
    // one, whose directory does not exist.
    LogCapture logs;
    EXPECT_FALSE(renderer->saveScreenshot(assets.path("missing-dir/shot.png")));
    EXPECT_TRUE(logs.contains("Renderer: cannot write"));
}

TEST(RendererTest, TextureOutlivesTheRendererItWasUploadedTo) {
    // The renderer takes its uploads back when it goes; the texture then uploads again to a new one.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 0, 255, 0, 255));
    RefPtr<Texture> texture(Texture::createFromSurface(surface, "green"));
    // Texture v runs down the picture while design y runs up, so the bottom-left corner takes v =
    // 1.
    Vec2 quad[4], uvs[4] = {Vec2(0, 1), Vec2(1, 1), Vec2(1, 0), Vec2(0, 0)};
    rectCorners(quad, 0, 0, 4, 4);
    // The renderer dies at the end of each round and the texture lives on, so round 1 draws
    // correctly only if the texture no longer relies on the first renderer's upload.
    for (int round = 0; round < 2; ++round) {
        auto renderer = offscreen(4, 4);
        renderer->beginFrame(Size(4, 4));
        renderer->drawQuad(texture.get(), quad, uvs, Color4B::WHITE);
        renderer->endFrame();
        EXPECT_EQ(pixel(*renderer, 2, 2), GREEN) << "round " << round;
    }
}

// A frame that would draw exactly what the last one drew is told apart from one that differs in any call,
// picture or size; a picture made anew is another picture even where it takes the freed one's address.
TEST(RendererTest, AFrameIsUnchangedOnlyWhenEveryCallIsTheSame) {
    auto greenPicture = [] {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 0, 255, 0, 255));
        return RefPtr<Texture>(Texture::createFromSurface(surface, "green"));
    };
    RefPtr<Texture> texture = greenPicture();
    const Vec2 uvs[4] = {Vec2(0, 1), Vec2(1, 1), Vec2(1, 0), Vec2(0, 0)};
    struct Frame {
        Size design{20, 20};
        float x = 0;
        Color4B color = Color4B::WHITE;
        bool triangles = false;
        bool secondQuad = false;
    };
    // Leaves the frame open: the caller asks frameUnchanged about the recorded calls and then
    // either ends or discards the frame.
    auto record = [&](Renderer& renderer, const Frame& f) {
        renderer.beginFrame(f.design);
        Vec2 quad[4];
        rectCorners(quad, f.x, 0, 10, 10);
        renderer.drawQuad(texture.get(), quad, uvs, f.color);
        if (f.secondQuad)
            renderer.drawColorQuad(quad, Color4B{0, 0, 255, 128});
        if (f.triangles) {
            // No texture, so the triangle takes its colour from the vertices alone.
            const RenderVertex v[3] = {
                {Vec2(0, 0), f.color, Vec2()}, {Vec2(5, 0), f.color, Vec2()}, {Vec2(0, 5), f.color, Vec2()}};
            renderer.drawTriangles(nullptr, v, 3);
        }
    };
    struct Case {
        const char* name;
        Frame next;
        bool unchanged;
    };
    const Frame base;
    // Each case but the first differs from base in one respect, and by little where it can: half a
    // design point, or alpha 254 for 255. The braces fill Frame in field order, so "false, true"
    // adds the second quad and a lone "true" the triangles.
    const Case cases[] = {
        {"the same calls", base, true},
        {"moved", {base.design, 0.5f}, false},
        {"tinted", {base.design, 0, Color4B{255, 255, 255, 254}}, false},
        {"one call more", {base.design, 0, base.color, false, true}, false},
        {"triangles more", {base.design, 0, base.color, true}, false},
        {"another design size", {Size(20, 10)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto renderer = offscreen(20, 20);
        record(*renderer, base);
        EXPECT_FALSE(renderer->frameUnchanged()) << "nothing was drawn before the first frame";
        renderer->endFrame();
        record(*renderer, c.next);
        EXPECT_EQ(renderer->frameUnchanged(), c.unchanged);
        // Discarding keeps base as the last drawn frame, so recording base again must count as
        // unchanged even when c.next differed.
        renderer->discardFrame();
        record(*renderer, base);
        EXPECT_TRUE(renderer->frameUnchanged()) << "a discarded frame is not the last one drawn";
        renderer->endFrame();
    }

    auto renderer = offscreen(20, 20);
    record(*renderer, base);
    renderer->endFrame();
    texture = greenPicture(); // the same pixels in a new picture, maybe at the old one's address
    record(*renderer, base);
    EXPECT_FALSE(renderer->frameUnchanged());
    renderer->endFrame();
    // The 10 x 10 quad sits in the bottom-left corner, on rows 10 to 19.
    EXPECT_EQ(pixel(*renderer, 5, 15), GREEN);
    EXPECT_EQ(renderer->framesDrawn(), 2u);
}

TEST(RendererTest, OffscreenResizeGivesANewFrameSize) {
    auto renderer = offscreen(10, 10);
    // Width and height differ, so a swap of the two would show.
    renderer->resize(Size(30, 20));
    EXPECT_EQ(renderer->getFrameSize(), Size(30, 20));
    ASSERT_NE(renderer->frameSurface(), nullptr);
    EXPECT_EQ(renderer->frameSurface()->w, 30);
    EXPECT_EQ(renderer->frameSurface()->h, 20);
}

TEST(RendererTest, WindowScreenshotReadsTheFinishedFrame) {
    // The dummy video driver gives a real window renderer without a display.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    auto renderer = Renderer::createWindow("test", Size(40, 20));
    if (!renderer)
        GTEST_SKIP() << "no dummy video driver";
    AssetDir assets;
    Vec2 quad[4];
    rectCorners(quad, 0, 0, 20, 20); // left half of a 40 x 20 design
    renderer->beginFrame(Size(40, 20));
    renderer->drawColorQuad(quad, Color4B{255, 0, 0, 255});
    renderer->endFrame();
    ASSERT_TRUE(renderer->saveScreenshot(assets.path("window.png")));
    SDL_Surface* shot = IMG_Load(assets.path("window.png").c_str());
    ASSERT_NE(shot, nullptr);
    // The loaded PNG may have another pixel layout, such as 24 bits; in ARGB8888 each pixel is one
    // uint32_t, which the reads below rely on.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_ARGB8888, 0);
    auto at = [&](int x, int y) {
        Rgba c{};
        auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
        SDL_GetRGBA(row[x], argb->format, &c.r, &c.g, &c.b, &c.a);
        return c;
    };
    EXPECT_EQ(argb->w, 40);
    EXPECT_EQ(at(5, 10), RED);
    EXPECT_EQ(at(35, 10), BLACK);
    SDL_FreeSurface(argb);
    SDL_FreeSurface(shot);
}
