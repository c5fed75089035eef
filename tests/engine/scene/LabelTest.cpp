/*
 * Checks how a label measures, wraps, shortens, dumps and draws its text. The measuring tests
 * build labels through the fixture, change a setting and compare the content size and line count
 * with figures from the font or from another label, so they don't need exact glyph sizes. The
 * drawing tests visit a label between beginFrame() and endFrame() of an offscreen renderer, then
 * count pixels by colour. The last test feeds in texts of up to about 2 MB and follows them
 * through measuring, dumping and drawing, to show that each stage works on the shortened text.
 */
#include "engine/render/MediaTestFixtures.hpp"

#include "engine/base/JsonWriter.hpp"
#include "engine/render/FontCache.hpp"
#include "engine/scene/Label.hpp"

#include <algorithm>
#include <cmath>

using namespace engine;
using namespace mediatest;

namespace {

constexpr const char* kFont = "common/font/marzel.ttf";

class LabelTest : public ::testing::Test {
protected:
    void SetUp() override { FileUtils::shared().setAssetRoot(HABIT_ASSETS_DIR); }

    // createWithTTF() hands out a raw pointer, so the reference in keep_ is what keeps the label
    // alive until the fixture goes away. Callers use the returned pointer without owning it.
    Label* make(const std::string& text, float size = 25) {
        Label* label = Label::createWithTTF(text, kFont, size);
        EXPECT_NE(label, nullptr);
        keep_.emplace_back(label);
        return label;
    }
    float widthOf(const std::string& text, float size = 25) {
        return make(text, size)->getContentSize().width;
    }

private:
    // Holds pointers, not labels, so growing the vector leaves earlier results of make() valid.
    std::vector<RefPtr<Label>> keep_;
};

const std::string kLongText = "When the toothbrush dances over every tooth the little monster wakes up, "
                              "smiles and waves goodbye to all the sugar bugs hiding in the corners";
// Has no spaces, so it can only wrap if lines may break between characters.
const std::string kKorean = "양치질을열심히하면충치괴물이도망가요그러니까매일아침저녁으로깨끗하게닦아요";

} // namespace

TEST_F(LabelTest, MeasuresLinesFromTheFont) {
    Label* one = make("Brush");
    const Size single = one->getContentSize();
    EXPECT_GT(single.width, 20);
    EXPECT_GT(single.height, 20);
    EXPECT_EQ(one->getLineCount(), 1);
    EXPECT_FLOAT_EQ(single.height, one->getLineHeight());

    Label* two = make("Brush\nyour teeth every day");
    EXPECT_EQ(two->getLineCount(), 2);
    // Exactly twice one line: nothing is added between lines or around them.
    EXPECT_FLOAT_EQ(two->getContentSize().height, 2 * single.height);
    EXPECT_FLOAT_EQ(two->getContentSize().width, widthOf("your teeth every day")) << "widest line";

    // An empty text has no size at all, not the height of one empty line.
    EXPECT_EQ(make("")->getContentSize(), Size(0, 0));
}

TEST_F(LabelTest, LongTextWrapsWithinTheWidth) {
    struct Case {
        const char* label;
        std::string text;
        float wrap;
        // Chooses which setter imposes the width: setDimensions(wrap, 0) or setMaxLineWidth(wrap).
        // Both must wrap alike.
        bool viaDimensions;
    };
    const Case cases[] = {
        {"words at 600", kLongText, 600, false},
        {"korean without spaces", kKorean, 300, false},
        {"one long latin word", std::string(60, 'm'), 150, false},
        {"dimensions width", kLongText, 400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LogCapture logs;
        Label* label = make(c.text);
        const float unwrapped = label->getContentSize().width;
        // Stops the test if the text already fits, because the checks below would then say nothing
        // about wrapping.
        ASSERT_GT(unwrapped, c.wrap);
        if (c.viaDimensions)
            label->setDimensions(c.wrap, 0);
        else
            label->setMaxLineWidth(c.wrap);
        EXPECT_GT(label->getLineCount(), 1);
        EXPECT_LE(label->getContentSize().width, c.wrap);
        // This also covers the setDimensions() case: a height of 0 leaves the box as tall as its
        // lines.
        EXPECT_FLOAT_EQ(label->getContentSize().height, label->getLineCount() * label->getLineHeight());
        // Nothing is lost: the lines hold about as much text as the unwrapped one.
        EXPECT_GE(label->getLineCount() * c.wrap, unwrapped * 0.9f);
    }
}

TEST_F(LabelTest, StyleChangesMeasureAgain) {
    Label* label = make("Good morning");
    const Size base = label->getContentSize();

    label->setTTFFontSize(50);
    // Twice the font size gives only roughly twice the width, so 15% of the base width is allowed
    // either way.
    EXPECT_NEAR(label->getContentSize().width, 2 * base.width, base.width * 0.15f);
    EXPECT_GT(label->getContentSize().height, 1.6f * base.height);
    label->setTTFFontSize(25);
    // Returning to 25 must give exactly the first size, so nothing of the larger font may linger
    // in the measurement.
    EXPECT_EQ(label->getContentSize(), base);

    label->enableOutline(Color4B::BLACK, 2);
    // An outline of 2 adds 2 on each side, so 4 in width and 4 in height.
    EXPECT_FLOAT_EQ(label->getContentSize().width, base.width + 4);
    EXPECT_FLOAT_EQ(label->getContentSize().height, base.height + 4);
    label->disableEffects();
    EXPECT_EQ(label->getContentSize(), base);

    label->setLineHeight(45);
    label->setString("one\ntwo\nthree");
    // Three lines at the fixed height of 45 make 135, whatever the font's own line height is.
    EXPECT_FLOAT_EQ(label->getContentSize().height, 135);
    label->setLineHeight(0);
    // The text now has three lines, so the line height is compared, not the content height. The
    // base text had one line, which makes its height the font's line height.
    EXPECT_FLOAT_EQ(label->getLineHeight(), base.height) << "0 is the font's own line height";

    label->setDimensions(300, 200);
    // With both dimensions set, the box is exactly that size and no longer follows the text.
    EXPECT_EQ(label->getContentSize(), Size(300, 200));
}

TEST_F(LabelTest, AdditionalKerningAddsAGapBetweenGlyphs) {
    // Counted in characters, not bytes: three Korean syllables have two gaps.
    for (const std::string& text : {std::string("abcd"), std::string("가나다")}) {
        Label* label = make(text);
        const float base = label->getContentSize().width;
        label->setAdditionalKerning(3);
        std::size_t glyphs = text == "abcd" ? 4 : 3;
        // Four letters have three gaps, so 3 * 3 = 9 is added. The Korean text gains 2 * 3 = 6;
        // counting its nine UTF-8 bytes would give 24.
        EXPECT_FLOAT_EQ(label->getContentSize().width, base + 3 * static_cast<float>(glyphs - 1)) << text;
    }
}

TEST_F(LabelTest, MissingFontGivesNoLabel) {
    LogCapture logs;
    // Calls createWithTTF() directly because make() treats a null label as a failure.
    EXPECT_EQ(Label::createWithTTF("hi", "font/none.ttf", 20), nullptr);
    EXPECT_TRUE(logs.contains("Label: cannot open font font/none.ttf"));
}

TEST_F(LabelTest, DumpShowsTextAndFontSize) {
    // The quotes show that the text is escaped for JSON, while the Korean characters pass through
    // as they are.
    Label* label = make("양치 \"time\"", 23);
    JsonWriter out;
    // writeDumpFields() writes only the fields, so the caller must open and close the object
    // around it.
    out.beginObject();
    label->writeDumpFields(out);
    out.endObject();
    EXPECT_EQ(out.str(), R"({"text":"양치 \"time\"","fontSize":23})");
}

TEST_F(LabelTest, DrawsTheTextColouredAndAlignedInItsBox) {
    auto renderer = Renderer::createOffscreen(Size(300, 100));
    Label* label = make("WWW", 40);
    label->setDimensions(300, 100);
    label->setAlignment(TextHAlignment::RIGHT, TextVAlignment::CENTER);
    label->setTextColor(Color4B{255, 0, 0, 255});
    // Anchoring at the corner makes the 300x100 box cover the 300x100 target, so pixel columns
    // match positions in the box.
    label->setAnchorPoint(Vec2());

    // Counts lit pixels, not columns, for x from x0 up to but not including x1 over the full
    // height of 100. Each lit pixel must also be low in green, so white text would fail.
    auto litColumns = [&](int x0, int x1) {
        int lit = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < 100; ++y) {
                Rgba c = pixel(*renderer, x, y);
                if (c.r > 128) {
                    EXPECT_LT(c.g, 60) << "text colour is red";
                    ++lit;
                }
            }
        return lit;
    };
    auto drawFrame = [&] {
        renderer->beginFrame(Size(300, 100));
        label->visit(*renderer, AffineTransform::identity());
        renderer->endFrame();
    };
    drawFrame();
    EXPECT_GT(litColumns(200, 300), 50);
    // Aligned right, the text must leave the left half empty; after the switch to LEFT the same
    // holds for the right half.
    EXPECT_EQ(litColumns(0, 150), 0);

    label->setHorizontalAlignment(TextHAlignment::LEFT);
    drawFrame();
    EXPECT_GT(litColumns(0, 100), 50);
    EXPECT_EQ(litColumns(150, 300), 0);

    label->setOpacity(0);
    drawFrame();
    // Zero also means that nothing of the previous frame's text is left in the target.
    EXPECT_EQ(litColumns(0, 300), 0);
}

TEST_F(LabelTest, OutlineAndShadowAreDrawnAroundTheText) {
    auto renderer = Renderer::createOffscreen(Size(200, 100));
    Label* label = make("I", 60);
    label->setTextColor(Color4B{255, 255, 255, 255});
    label->enableOutline(Color4B{0, 0, 255, 255}, 3);
    // The offset of 8 is larger than the outline of 3, so part of the shadow shows beside the
    // outlined glyph.
    label->enableShadow(Color4B{0, 255, 0, 255}, Size(8, -8));
    label->setPosition(100, 50);
    renderer->beginFrame(Size(200, 100));
    label->visit(*renderer, AffineTransform::identity());
    renderer->endFrame();
    int white = 0, blue = 0, green = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            Rgba c = pixel(*renderer, x, y);
            // The three conditions exclude each other and each comparison adds 0 or 1. Blended
            // edge pixels fall between the thresholds and count for no colour.
            white += c.r > 200 && c.g > 200 && c.b > 200;
            blue += c.b > 200 && c.r < 60 && c.g < 60;
            green += c.g > 200 && c.r < 60 && c.b < 60;
        }
    EXPECT_GT(white, 20);
    EXPECT_GT(blue, 20);
    EXPECT_GT(green, 20);
}

namespace {

// Appends whole units until the size is reached, so the result may run over by less than one unit:
// "Brush\n" for 10 bytes gives 12. Multi-byte characters are never split. The unit must not be
// empty, or the loop would not end.
std::string repeated(const std::string& unit, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + unit.size());
    while (text.size() < bytes)
        text += unit;
    return text;
}

// One character but three bytes; the size arithmetic below counts bytes.
const std::string kEllipsis = "\xE2\x80\xA6";

} // namespace

TEST_F(LabelTest, TextsTooLongToShowAreCutWithAnEllipsisAndStayBounded) {
    // The longest run of "Brush " that is still at most one label line wide, and one word more.
    std::string underTheWidth = "Brush";
    // The label itself tells where the limit lies: while a text fits, getShownString() equals what
    // was given. The loop ends at the first text that is cut, so underTheWidth fits and
    // justOverTheWidth does not.
    while (make(underTheWidth + " Brush")->getShownString() == underTheWidth + " Brush")
        underTheWidth += " Brush";
    const std::string justOverTheWidth = underTheWidth + " Brush";
    constexpr std::size_t MB = 1 << 20;

    struct Case {
        const char* label;
        std::string text;
        // 0 sets no wrap width, which leaves Label::kMaxLineWidth as the limit.
        float wrap;
        bool shortened;
        bool styled = false; // the game's captions: outline, shadow, tighter glyphs
    };
    const Case cases[] = {
        {"normal", "See more", 0, false},
        {"normal korean", "자세히 보기", 0, false},
        {"normal lines", "one\ntwo\n", 0, false},
        {"at the width", underTheWidth, 0, false},
        {"just over the width", justOverTheWidth, 0, true},
        {"1 MB", repeated("See more ", MB), 0, true},
        {"2 MB", repeated("See more ", 2 * MB), 0, true},
        {"2 MB korean", repeated("양치질을열심히하면충치괴물이도망가요 ", 2 * MB), 0, true},
        {"one giant word", std::string(MB, 'm'), 0, true},
        {"one giant word wrapped", std::string(MB, 'm'), 600, true},
        {"1 MB wrapped", repeated("When the toothbrush dances ", MB), 600, true},
        {"1 MB korean wrapped", repeated("양치질을열심히하면충치괴물이도망가요", MB), 600, true},
        {"1 MB of newlines", std::string(MB, '\n'), 0, true},
        {"short lines", repeated("Brush\n", MB), 0, true},
        {"a wide line between short ones", "Brush\n" + justOverTheWidth + "\nyour teeth", 0, true},
        {"bytes that are not text", std::string(MB, '\xff'), 0, true},
        {"2 MB with outline and shadow", repeated("See more ", 2 * MB), 0, true, true},
    };
    // The target can be this small because the checks look at the label's own texture, not at the
    // frame.
    auto renderer = Renderer::createOffscreen(Size(64, 64));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LogCapture logs;
        Label* label = make(c.text);
        if (c.wrap > 0)
            label->setMaxLineWidth(c.wrap);
        const float outline = c.styled ? 2 : 0;
        if (c.styled) {
            label->enableOutline(Color4B::BLACK, 2);
            label->enableShadow(Color4B::BLACK, Size(0, -3));
            label->setAdditionalKerning(-1);
        }
        EXPECT_EQ(label->getString(), c.text) << "the label keeps the text it was given";
        // Wrap width and styles change after the text is set, yet measuring again must not repeat
        // the message.
        EXPECT_EQ(logs.lines().size(), c.shortened ? 1u : 0u) << "one log line for a text too long";
        const std::string& shown = label->getShownString();
        const Size size = label->getContentSize();
        if (!c.shortened) {
            EXPECT_EQ(shown, c.text);
            // As wide as the font measures its widest line.
            int widest = 0;
            // Measures each line by itself. "one\ntwo\n" has 8 bytes, so start takes 0, 4 and 8,
            // the last being the empty line after the final newline. Without a newline ahead,
            // find() returns npos and min() turns it into the text's end.
            for (std::size_t start = 0; start <= c.text.size();) {
                const std::size_t end = std::min(c.text.find('\n', start), c.text.size());
                int w = 0, h = 0;
                FontCache::shared().font(kFont, 25).measure(c.text.substr(start, end - start), w, h);
                widest = std::max(widest, w);
                start = end + 1;
            }
            EXPECT_FLOAT_EQ(size.width, static_cast<float>(widest));
            EXPECT_EQ(label->getLineCount(), std::count(c.text.begin(), c.text.end(), '\n') + 1);
        } else {
            // Must stop here on a shorter string, since the unsigned subtraction below would wrap
            // around.
            ASSERT_GE(shown.size(), kEllipsis.size());
            EXPECT_EQ(shown.substr(shown.size() - kEllipsis.size()), kEllipsis);
            const std::string kept = shown.substr(0, shown.size() - kEllipsis.size());
            EXPECT_EQ(c.text.compare(0, kept.size(), kept), 0) << "the start of the text is shown";
            // Looks at the first byte left out. UTF-8 continuation bytes have the form 10xxxxxx,
            // so finding one here would mean that the cut went through a character. 0xFF masks to
            // 0xC0 and passes.
            EXPECT_NE(static_cast<unsigned char>(c.text[kept.size()]) & 0xC0, 0x80)
                << "cut on a character boundary";
            // A UTF-8 character takes at most four bytes, which turns the character limit into a
            // byte limit.
            EXPECT_LE(shown.size(), 4 * Label::kMaxCharacters + kEllipsis.size());
        }
        // The limit applies to the text; the outline comes on top of it on both sides.
        EXPECT_LE(size.width, (c.wrap > 0 ? c.wrap : Label::kMaxLineWidth) + 2 * outline);
        EXPECT_LE(size.height, Label::kMaxTextHeight);
        EXPECT_FLOAT_EQ(size.height, label->getLineCount() * label->getLineHeight() + 2 * outline);

        JsonWriter dump;
        dump.beginObject();
        label->writeDumpFields(dump);
        dump.endObject();
        // getString() still returns the full text, so a dump written from it would break this
        // bound for the megabyte cases.
        EXPECT_LE(dump.str().size(), 8 * Label::kMaxCharacters) << "the dump shows what is drawn";

        renderer->beginFrame(Size(64, 64));
        label->visit(*renderer, AffineTransform::identity());
        renderer->endFrame();
        const Texture* texture = label->getTexture();
        ASSERT_NE(texture, nullptr);
        // The picture is the text's box (and the shadow's few points beside it): at most about 10 MiB.
        EXPECT_EQ(texture->getPixelsWide(), static_cast<int>(std::ceil(size.width)));
        // The shadow offset (0, -3) adds three rows and no columns; ceil() rounds a fractional
        // size up to whole pixels.
        EXPECT_EQ(texture->getPixelsHigh(), static_cast<int>(std::ceil(size.height)) + (c.styled ? 3 : 0));
        // Four bytes per pixel: 2052 * 1235 * 4 = 10,136,880 bytes. The 4 in each factor is the
        // outline of 2 on both sides, the 3 is the shadow.
        EXPECT_LE(std::size_t(texture->getPixelsWide()) * std::size_t(texture->getPixelsHigh()) * 4,
                  std::size_t(2048 + 4) * (1228 + 4 + 3) * 4);
    }
}
