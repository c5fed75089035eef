/*
 * Feeds property list text to the reader and checks the value tree or error that comes back. The
 * document tests go through one small helper, which lets a case ask for the error text or ignore
 * it. The accepted documents are read back through typed getters, while the refused ones must give
 * an error and leave the output without a dictionary. The point and rectangle parsers work on
 * brace notation such as "{1,2}" and are tested directly on strings.
 */
#include "engine/assets/PlistReader.hpp"
#include "engine/assets/NestedPlist.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace engine;

namespace {

// Passes the length along with the pointer, and leaves error null when the caller only wants the
// verdict.
bool parse(const std::string& text, PlistValue& out, std::string* error = nullptr) {
    return parsePlist(text.data(), text.size(), out, error);
}

} // namespace

TEST(PlistReaderTest, ReadsEveryValueKind) {
    PlistValue root;
    ASSERT_TRUE(parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>name</key><string>양치 time</string>
  <key>count</key><integer>-42</integer>
  <key>ratio</key><real>0.25</real>
  <key>on</key><true/>
  <key>off</key><false/>
  <key>when</key><date>2021-02-03T00:00:00Z</date>
  <key>list</key><array><integer>1</integer><dict><key>inner</key><string>x</string></dict></array>
</dict></plist>)",
                      root));
    ASSERT_TRUE(root.isDict());
    EXPECT_EQ(root.get("name")->asString(), "양치 time");
    EXPECT_EQ(root.get("count")->asNumber(), -42);
    // A number can also be read as text, so the same element answers both getters.
    EXPECT_EQ(root.get("count")->asString(), "-42");
    EXPECT_DOUBLE_EQ(root.get("ratio")->asNumber(), 0.25);
    EXPECT_TRUE(root.get("on")->asBool());
    // The argument is the opposite of the stored value, so a getter that fell back to it would
    // fail here.
    EXPECT_FALSE(root.get("off")->asBool(true));
    EXPECT_EQ(root.get("when")->asString(), "2021-02-03T00:00:00Z");
    const PlistValue::Array* list = root.get("list")->array();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[1].get("inner")->asString(), "x");
    EXPECT_EQ(root.get("missing"), nullptr);
    EXPECT_EQ(root.get("name")->get("anything"), nullptr) << "a string has no members";
}

TEST(PlistReaderTest, BareDictDocumentIsAccepted) {
    PlistValue root;
    ASSERT_TRUE(parse("<dict><key>a</key><string>1</string><key>b</key><string>2</string></dict>", root));
    EXPECT_EQ(root.get("b")->asString(), "2");
}

TEST(PlistReaderTest, MalformedDocumentsAreRefused) {
    const char* cases[] = {
        "",
        "not xml at all",
        "<plist><dict><key>a</key></dict></plist>",                       // key without value
        "<plist><dict><string>a</string></dict></plist>",                 // value without key
        "<plist><dict><key>a</key><integer>12x</integer></dict></plist>", // bad integer
        "<plist><dict><key>a</key><real>abc</real></dict></plist>",       // bad real
        "<plist><dict><key>a</key><widget/></dict></plist>",              // unknown element
        "<plist><dict><key>a</key><string>unterminated</dict></plist>",   // broken XML
        "<plist></plist>",
    };
    for (const char* text : cases) {
        // Both outputs are new in each round, so an error left by the previous text cannot satisfy
        // the checks.
        PlistValue root;
        std::string error;
        EXPECT_FALSE(parse(text, root, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_FALSE(root.isDict()) << "a refused document leaves no partial value: " << text;
    }
}

// Tests both sides of the limit: 256 nested arrays parse and 257 do not, and the error has to name
// the limit.
TEST(PlistReaderTest, NestingIsLimitedTo256Levels) {
    PlistValue root;
    EXPECT_TRUE(parse(test::nestedPlistArrays(256), root));
    std::string error;
    EXPECT_FALSE(parse(test::nestedPlistArrays(257), root, &error));
    EXPECT_NE(error.find("256"), std::string::npos);
    // Far deeper input must be refused the same way, not overflow the stack.
    EXPECT_FALSE(parse(test::nestedPlistArrays(200000), root));
}

TEST(PlistReaderTest, PointsAndRects) {
    struct Case {
        const char* text;
        bool ok;
        float x, y;
    };
    const Case points[] = {
        {"{1,2}", true, 1, 2},
        {"{ -3.5 , 4 }", true, -3.5f, 4},
        {"{1,2", false, 0, 0},
        {"1,2", false, 0, 0},
        {"{1}", false, 0, 0},
        {"{a,b}", false, 0, 0},
        {"{1,2} junk", false, 0, 0},
        {"", false, 0, 0},
        // every number form: plain decimals, long whole numbers, exponents, hex, a sign, a bare point
        {"{0.7,-6584.48}", true, 0.7f, -6584.48f},
        {"{16777217,-0}", true, 16777217.0f, 0},
        {"{1e2,0x10}", true, 100, 16},
        {"{+5,12.}", true, 5, 12},
    };
    // Numbers are compared as floats: 16777217 is 2^24 + 1, which a float cannot hold, so the text
    // and the expected literal both round to 16777216. The outputs are looked at only for accepted
    // text.
    for (const Case& c : points) {
        float x = 0, y = 0;
        EXPECT_EQ(parsePlistPoint(c.text, x, y), c.ok) << c.text;
        if (c.ok) {
            EXPECT_FLOAT_EQ(x, c.x) << c.text;
            EXPECT_FLOAT_EQ(y, c.y) << c.text;
        }
    }
    float x, y, w, h;
    // The four outputs start uninitialised, so a failed parse has to end the test before they are
    // read.
    ASSERT_TRUE(parsePlistRect("{{2,4},{30,40}}", x, y, w, h));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 40);
    EXPECT_TRUE(parsePlistRect("{ {2, 4}, {30, 40} }", x, y, w, h));
    // In turn: no inner braces, a size with one number, a missing outer brace, no comma between
    // the pairs, and text after the end.
    for (const char* bad :
         {"{2,4,30,40}", "{{2,4},{30}}", "{{2,4},{30,40}", "{{2,4}{30,40}}", "{{2,4},{30,40}}x"})
        EXPECT_FALSE(parsePlistRect(bad, x, y, w, h)) << bad;
}
