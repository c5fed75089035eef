/*
 * Where these tests draw, they render one node into a small offscreen frame and compare single
 * pixels with the colours of a picture written to a temporary asset directory beforehand. The
 * pictures are painted so that a wrong flip, stretch or sweep puts another colour under a sample
 * point. Two coordinate systems are in use: pixel counts y down from the top, as the picture
 * writers do, while pixelAtPoint counts y up from the bottom.
 */
#include "engine/render/MediaTestFixtures.hpp"

#include "engine/base/JsonWriter.hpp"
#include "engine/scene/ProgressBar.hpp"
#include "engine/scene/Scale9Sprite.hpp"
#include "engine/scene/Sprite.hpp"

#include <cmath>
#include <limits>

using namespace engine;
using namespace mediatest;

namespace {

// The node writes only its fields, so the enclosing JSON object has to be opened and closed here.
std::string dumpFields(const Node& node) {
    JsonWriter out;
    out.beginObject();
    node.writeDumpFields(out);
    out.endObject();
    return out.str();
}

// Puts the node's bottom-left corner on the frame's origin, so that points in the node and in the
// frame agree. With a centred anchor only a quarter of the node would be in view. The anchor and
// position stay changed afterwards.
void drawAlone(Renderer& renderer, Node* node) {
    node->setAnchorPoint(Vec2());
    node->setPosition(0, 0);
    // Tests draw several cases with one renderer and expect BLACK where the latest case drew
    // nothing, so each frame has to start cleared.
    renderer.beginFrame(renderer.getFrameSize());
    node->visit(renderer, AffineTransform::identity());
    renderer.endFrame();
}

} // namespace

TEST(SpriteTest, CreationPathsAndFailures) {
    AssetDir assets;
    assets.writeSolidPng("image/a.png", 12, 7, RED);
    RefPtr<Sprite> fromFile(Sprite::create("image/a.png"));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->getContentSize(), Size(12, 7));
    EXPECT_EQ(fromFile->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(dumpFields(*fromFile), R"({"image":"image/a.png"})");

    // Has to exist before the failing calls below, whose messages it collects.
    LogCapture logs;
    EXPECT_EQ(Sprite::create("image/missing.png"), nullptr);
    EXPECT_TRUE(logs.contains("Sprite: cannot load image/missing.png"));
    EXPECT_EQ(Sprite::createWithSpriteFrameName("nowhere.png"), nullptr);
    EXPECT_TRUE(logs.contains("nowhere.png"));
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);

    RefPtr<Sprite> empty(Sprite::create());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getImageName(), "");
    EXPECT_EQ(empty->getContentSize(), Size(0, 0));
    auto renderer = Renderer::createOffscreen(Size(8, 8));
    drawAlone(*renderer, empty.get()); // draws nothing, must not fail
    EXPECT_EQ(renderer->drawCalls(), 0u);

    // A frame gives the empty sprite its picture and size.
    empty->setSpriteFrame(
        SpriteFrame::create(fromFile->getTexture(), Rect(2, 1, 4, 3), false, Vec2(), Size(10, 9), "part"));
    // The size is the frame's original size, 10 x 9, not the 4 x 3 part cut from the texture.
    EXPECT_EQ(empty->getContentSize(), Size(10, 9));
    EXPECT_EQ(empty->getImageName(), "part");
}

TEST(SpriteTest, FlipsMirrorThePicture) {
    AssetDir assets;
    // Left half red, right half green; top half of the right side blue.
    assets.writePng("two.png", 20, 10, [](int x, int y) { return x < 10 ? RED : (y < 5 ? BLUE : GREEN); });
    RefPtr<Sprite> sprite(Sprite::create("two.png"));
    auto renderer = Renderer::createOffscreen(Size(20, 10));
    struct Case {
        bool flipX, flipY;
        Rgba topLeft, topRight, bottomRight;
    };
    // The expected colours follow from moving each sample back through the flip. With both flips
    // the top left shows the original bottom right, GREEN, and both right-hand samples show the
    // left half, RED.
    const Case cases[] = {
        {false, false, RED, BLUE, GREEN},
        {true, false, BLUE, RED, RED},
        {false, true, RED, GREEN, BLUE},
        {true, true, GREEN, RED, RED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flipX " << c.flipX << " flipY " << c.flipY);
        // The sprite is shared by all cases, so both flags are set each time; a flag is a state,
        // not a toggle.
        sprite->setFlippedX(c.flipX);
        sprite->setFlippedY(c.flipY);
        drawAlone(*renderer, sprite.get());
        // The samples lie at least two pixels from the colour borders at x = 10 and y = 5, so
        // smoothing at an edge does not decide the result.
        EXPECT_EQ(pixel(*renderer, 2, 2), c.topLeft);
        EXPECT_EQ(pixel(*renderer, 17, 2), c.topRight);
        EXPECT_EQ(pixel(*renderer, 17, 8), c.bottomRight);
    }
}

TEST(Scale9SpriteTest, CornersKeepTheirSizeWhileTheMiddleStretches) {
    AssetDir assets;
    // 30 x 30: a 10-pixel red border around a green centre; the top-left corner blue.
    assets.writePng("panel.png", 30, 30, [](int x, int y) {
        if (x < 10 && y < 10)
            return BLUE;
        return (x < 10 || x >= 20 || y < 10 || y >= 20) ? RED : GREEN;
    });
    RefPtr<Scale9Sprite> panel(Scale9Sprite::create("panel.png"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->getContentSize(), Size(30, 30));
    // No insets were given; the default centre of this picture starts at 10 and is 10 wide, which
    // matches the painted border.
    EXPECT_EQ(panel->getCapInsets(), Rect(10, 10, 10, 10));
    EXPECT_EQ(std::string(panel->kindName()), "Scale9Sprite");

    panel->setContentSize(Size(120, 60));
    auto renderer = Renderer::createOffscreen(Size(120, 60));
    drawAlone(*renderer, panel.get());
    EXPECT_EQ(pixelAtPoint(*renderer, 5, 55), BLUE) << "top-left corner";
    // Plain scaling by 4 would make the blue corner 40 wide and this point BLUE.
    EXPECT_EQ(pixelAtPoint(*renderer, 12, 55), RED) << "the corner stays 10 wide";
    EXPECT_EQ(pixelAtPoint(*renderer, 60, 30), GREEN);
    // The right border starts at 120 - 10 = 110. Plain scaling would start it at 80 and make this
    // point RED.
    EXPECT_EQ(pixelAtPoint(*renderer, 105, 30), GREEN) << "centre reaches the right border";
    EXPECT_EQ(pixelAtPoint(*renderer, 115, 30), RED);
    EXPECT_EQ(pixelAtPoint(*renderer, 60, 5), RED);
    // The top border starts at 60 - 10 = 50. Plain scaling by 2 would start it at 40 and make this
    // point RED.
    EXPECT_EQ(pixelAtPoint(*renderer, 60, 45), GREEN);

    // Smaller than both corners: the corners shrink, nothing is drawn outside the box.
    panel->setContentSize(Size(10, 10));
    drawAlone(*renderer, panel.get());
    EXPECT_EQ(pixelAtPoint(*renderer, 2, 8), BLUE);
    EXPECT_EQ(pixelAtPoint(*renderer, 15, 5), BLACK);

    // Explicit insets outside the picture are kept inside it.
    panel->setCapInsets(Rect(25, 25, 20, 20));
    // The rectangle would reach 25 + 20 = 45 in a picture of 30, so its size is cut to 30 - 25 = 5
    // while its origin stays.
    EXPECT_EQ(panel->getCapInsets(), Rect(25, 25, 5, 5));

    LogCapture logs;
    EXPECT_EQ(Scale9Sprite::create("nope.png"), nullptr);
    EXPECT_TRUE(logs.contains("Sprite: cannot load nope.png"));
}

TEST(ProgressBarTest, PercentageIsClamped) {
    AssetDir assets;
    assets.writeSolidPng("bar.png", 10, 4, GREEN);
    RefPtr<ProgressBar> bar(ProgressBar::create(Sprite::create("bar.png")));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->getContentSize(), Size(10, 4));
    // NaN needs a case of its own: every ordered comparison with it is false, so a simple range
    // check can let it through.
    const std::pair<float, float> cases[] = {
        {42, 42}, {-5, 0}, {150, 100}, {100, 100}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (auto [given, kept] : cases) {
        bar->setPercentage(given);
        EXPECT_EQ(bar->getPercentage(), kept) << given;
    }
    // 37.5 is exact in binary, so the dumped text has no rounding digits.
    bar->setPercentage(37.5f);
    EXPECT_EQ(dumpFields(*bar), R"({"percentage":37.5})");
    EXPECT_EQ(ProgressBar::create(nullptr), nullptr);
}

TEST(ProgressBarTest, BarGrowsFromTheMidpointAlongTheChangingAxis) {
    AssetDir assets;
    assets.writeSolidPng("bar.png", 100, 20, GREEN);
    RefPtr<ProgressBar> bar(ProgressBar::create(Sprite::create("bar.png")));
    // A new bar is RADIAL, so the type has to be set before the midpoint and rate can act as
    // tested here.
    bar->setType(ProgressBar::Type::BAR);
    auto renderer = Renderer::createOffscreen(Size(100, 20));
    struct Case {
        const char* label;
        // The midpoint is the place the bar grows from, as a fraction of its size; the rate has 1
        // on the axis that changes and 0 on the axis that stays full.
        Vec2 midpoint, rate;
        float percentage;
        Vec2 lit, dark; // design points
    };
    // On the 100 x 20 picture, 25 % from the left lights x 0 to 25, so 20 is lit and 30 dark. From
    // the centre, 20 % lights 40 to 60. Bottom up, 50 % lights y 0 to 10.
    const Case cases[] = {
        {"left to right", {0, 0.5f}, {1, 0}, 25, {20, 10}, {30, 10}},
        {"right to left", {1, 0.5f}, {1, 0}, 25, {80, 10}, {70, 10}},
        {"from the centre", {0.5f, 0.5f}, {1, 0}, 20, {55, 10}, {65, 10}},
        {"bottom up", {0.5f, 0}, {0, 1}, 50, {90, 5}, {90, 15}},
        {"full", {0, 0.5f}, {1, 0}, 100, {99, 19}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        bar->setMidpoint(c.midpoint);
        bar->setBarChangeRate(c.rate);
        bar->setPercentage(c.percentage);
        drawAlone(*renderer, bar.get());
        EXPECT_EQ(pixelAtPoint(*renderer, c.lit.x, c.lit.y), GREEN);
        // A negative x means that the case has no dark point, as with the full bar.
        if (c.dark.x >= 0) {
            EXPECT_EQ(pixelAtPoint(*renderer, c.dark.x, c.dark.y), BLACK);
        }
    }
    bar->setPercentage(0);
    drawAlone(*renderer, bar.get());
    // The count covers the latest frame alone, since earlier frames of this renderer did draw.
    EXPECT_EQ(renderer->drawCalls(), 0u);
}

TEST(ProgressBarTest, RadialSweepsClockwiseFromTwelve) {
    AssetDir assets;
    assets.writeSolidPng("disc.png", 100, 100, GREEN);
    RefPtr<ProgressBar> bar(ProgressBar::create(Sprite::create("disc.png")));
    ASSERT_EQ(bar->getType(), ProgressBar::Type::RADIAL);
    auto renderer = Renderer::createOffscreen(Size(100, 100));
    // Sample points in the four quadrants, in the order the sweep reaches them.
    const Vec2 topRight(75, 90), bottomRight(75, 10), bottomLeft(25, 10), topLeft(25, 90);
    struct Case {
        float percentage;
        bool reverse;
        bool tr, br, bl, tl;
    };
    const Case cases[] = {
        {25, false, true, false, false, false}, {50, false, true, true, false, false},
        {75, false, true, true, true, false},   {100, false, true, true, true, true},
        {5, false, false, false, false, false}, // 5 % stops short of the top-right sample (at 9 %)
        {25, true, false, false, false, true},  // reversed: counter-clockwise
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percentage << (c.reverse ? " reversed" : ""));
        bar->setReverseDirection(c.reverse);
        bar->setPercentage(c.percentage);
        drawAlone(*renderer, bar.get());
        // Comparing the match with a flag checks lit and unlit points alike.
        EXPECT_EQ(pixelAtPoint(*renderer, topRight.x, topRight.y) == GREEN, c.tr);
        EXPECT_EQ(pixelAtPoint(*renderer, bottomRight.x, bottomRight.y) == GREEN, c.br);
        EXPECT_EQ(pixelAtPoint(*renderer, bottomLeft.x, bottomLeft.y) == GREEN, c.bl);
        EXPECT_EQ(pixelAtPoint(*renderer, topLeft.x, topLeft.y) == GREEN, c.tl);
    }
    // 12 % covers the sector just right of 12 o'clock.
    bar->setReverseDirection(false);
    bar->setPercentage(12);
    drawAlone(*renderer, bar.get());
    // This point is about 6 degrees past twelve, well inside the 43 degrees that 12 % covers; its
    // mirror image below comes last in the sweep.
    EXPECT_EQ(pixelAtPoint(*renderer, 55, 95), GREEN);
    EXPECT_EQ(pixelAtPoint(*renderer, 45, 95), BLACK);
}
