/*
 * Tests the parser that turns an XML dictionary into a table of texts, and the lookup in it.
 * Hand-written cases fix the rules: children of the root pair up by position, a later duplicate
 * wins and unreadable input gives an empty table. A mutation test then compares the parser with a
 * plain reference on damaged input. Input is passed as pointer and size, so bytes after a NUL are
 * part of it.
 */
#include "app/StringTable.hpp"

#include "PlainStringTable.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

// `ascii` as UTF-16, little-endian, after a byte order mark.
std::string utf16le(const std::string& ascii) {
    std::string out = "\xff\xfe";
    for (char c : ascii)
        out += {c, '\0'};
    return out;
}

TEST(StringTable, ReadsAlternatingKeysAndStrings) {
    struct Case {
        const char* name;
        std::string xml;
        StringTable expected;
    };
    // Pairing goes by position and not by tag name: the UTF-16 case uses s elements and still
    // yields a and b. With three children, as in the odd count case, the last key gets an empty
    // text; in the unordered case "no" appears twice and keeps 3.
    const Case cases[] = {
        {"pairs",
         "<dict><key>a</key><string>1</string><key>b</key><string>네</string></dict>",
         {{"a", "1"}, {"b", "네"}}},
        {"odd count",
         "<dict><key>a</key><string>1</string><key>last</key></dict>",
         {{"a", "1"}, {"last", ""}}},
        {"duplicate",
         "<dict><key>a</key><string>1</string><key>a</key><string>2</string></dict>",
         {{"a", "2"}}},
        {"unordered with a duplicate",
         "<dict><key>no</key><string>1</string><key>ask</key><string>2</string><key>no</key><string>3</"
         "string>"
         "<key>a</key><string>4</string></dict>",
         {{"a", "4"}, {"ask", "2"}, {"no", "3"}}},
        {"comments between", "<dict><key>a</key><!-- c --><string>1</string></dict>", {{"a", "1"}}},
        {"declaration",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dict>\n <key>k</key>\n <string>v</string>\n</dict>",
         {{"k", "v"}}},
        {"texts, entities and line ends",
         "<dict><key>k</key>loose<string><![CDATA[<b>]]></string><key>e</key><string>a&amp;b\r\nc</string>"
         "</dict>",
         {{"e", "a&b\nc"}, {"k", "<b>"}}},
        // The parser stops at a NUL; what follows it, even a stray "<" at the very end, is not read.
        {"bytes after a NUL",
         "<dict><key>k</key><string>v</string></dict>" + std::string(1, '\0') + "<",
         {{"k", "v"}}},
        {"UTF-16",
         utf16le("<dict><key>b</key><s>2</s><key>a</key><s>1</s></dict>"),
         {{"a", "1"}, {"b", "2"}}},
        {"other root", "<plist><dict><key>a</key><string>1</string></dict></plist>", {}},
        {"empty dict", "<dict/>", {}},
        {"not xml", "<dict><key>a</key", {}},
        {"short", "<a/", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseStringTable(c.xml.data(), c.xml.size()), c.expected);
    }
}

TEST(StringTable, AMissingKeyOrFileReadsAsEmpty) {
    EXPECT_EQ(lookupText({{"a", "1"}}, "b"), "");
    EXPECT_TRUE(loadStringTable("no/such/table.xml").empty());
}

TEST(StringTable, CopiesAndMovesKeepTheirTexts) {
    const std::string xml = "<dict><key>b</key><string>two</string><key>a</key><string>one</string></dict>";
    // Both outlive the table they were made from. The original is given new contents and then
    // destroyed at the end of the inner block, so a copy that leaned on its storage would no
    // longer compare equal.
    StringTable copied;
    StringTable moved;
    {
        StringTable original = parseStringTable(xml.data(), xml.size());
        copied = original;
        moved = std::move(original);
        const std::string other = "<dict><key>x</key><string>y</string></dict>";
        // A moved-from table must accept a new value.
        original = parseStringTable(other.data(), other.size());
    }
    const StringTable expected = {{"a", "one"}, {"b", "two"}};
    EXPECT_EQ(copied, expected);
    EXPECT_EQ(moved, expected);
    EXPECT_EQ(lookupText(copied, "b"), "two");
    EXPECT_EQ(moved.find("c"), moved.end());
}

TEST(StringTable, MutatedTablesReadAsTheReferenceReadsThem) {
    std::string many = "<dict>";
    // The keys run k0, k7, k14, k21, k5 and so on: 40 entries on 23 keys, so 17 are repeats and k0
    // ends with the text 23, not 0.
    for (int i = 0; i < 40; ++i) // more keys than are sorted in place, in no order, some repeated
        many += "<key>k" + std::to_string(i * 7 % 23) + "</key><string>" + std::to_string(i) + "</string>";
    const std::vector<std::string> seeds = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dict>\n    <key>lang_change</key>\n    <string>Change "
        "language?</string>\n    <key>no</key>\n    <string>No</string>\n    <key>ok</key>\n</dict>\n",
        "<dict><key>b</key><![CDATA[x]]><string>a&lt;b</string><key>a</key><string/><key>b</key>"
        "<string>2</string></dict>",
        many + "</dict>",
    };
    const std::vector<std::string> pieces = {
        "<key>",   "</key>", "<string>",     "</string>", "<![CDATA[",
        "]]>",     "&amp;",  "<!--",         "-->",       "<dict>",
        "</dict>", "\r\n",   "\xed\x95\x9c", "<",         std::string(1, '\0')};
    std::mt19937 random(20261223);
    // The seed is fixed and the draws use plain remainders, so every run tests the same 3000
    // tables; roughly a quarter of them get no edit.
    for (int round = 0; round < 3000; ++round) {
        std::string xml = seeds[random() % seeds.size()];
        for (int edits = random() % 4; edits > 0; --edits) {
            // The range includes the end itself: text can be inserted there and erasing there
            // removes nothing, but there is no byte to overwrite, hence the test in the last case.
            std::size_t at = random() % (xml.size() + 1);
            switch (random() % 3) {
            case 0:
                xml.insert(at, pieces[random() % pieces.size()]);
                break;
            case 1:
                xml.erase(at, random() % 8);
                break;
            default:
                if (at < xml.size())
                    xml[at] = static_cast<char>(random());
            }
        }
        const StringTable table = parseStringTable(xml.data(), xml.size());
        const auto expected = fuzz::plainStringTable(xml.data(), xml.size());
        // Equal sizes are required first, since the walk below advances `want` without testing for
        // the end. The walk also demands the same order of keys.
        ASSERT_EQ(table.size(), expected.size()) << xml;
        auto want = expected.begin();
        for (const auto& [key, value] : table) {
            ASSERT_EQ(key, want->first) << xml;
            ASSERT_EQ(value, want->second) << xml;
            ++want;
        }
    }
}

} // namespace
