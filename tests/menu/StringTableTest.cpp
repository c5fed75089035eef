/*
 * Checks the parser that turns a dict of alternating key and string elements into a table, and the
 * lookup and file loading around it. Each case compares the whole table, so an extra entry fails
 * as well as a missing one.
 */
#include "menu/StringTable.hpp"

#include <gtest/gtest.h>

namespace {

TEST(StringTable, ReadsAlternatingKeysAndStrings) {
    struct Case {
        const char* name;
        std::string xml;
        StringTable expected;
    };
    // A key without a string maps to "", and a repeated key keeps its last value. Malformed XML or
    // another root gives an empty table, with no entries kept from the part that was readable.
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
        {"comments between", "<dict><key>a</key><!-- c --><string>1</string></dict>", {{"a", "1"}}},
        {"declaration",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dict>\n <key>k</key>\n <string>v</string>\n</dict>",
         {{"k", "v"}}},
        {"other root", "<plist><dict><key>a</key><string>1</string></dict></plist>", {}},
        {"empty dict", "<dict/>", {}},
        {"not xml", "<dict><key>a</key", {}},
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

} // namespace
