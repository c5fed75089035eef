/*
 * Pins the exact bytes that the JSON writer produces. Two table tests call the static append
 * helpers directly, one for numbers and one for strings, with a new empty string for every case.
 * The other two drive a writer object through chained calls and compare its finished text, one of
 * them after comparing both escape forms. The tests share no state, so their order doesn't matter.
 */
#include "engine/base/JsonWriter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct NumberCase {
    double value;
    const char* expected;
};

TEST(JsonWriter, NumbersAreDeterministic) {
    const NumberCase cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {42, "42"},
        {-7, "-7"},
        {1e15, "1000000000000000"},
        {0.5, "0.5"},
        {0.1f, "0.1"}, // a float widened to double still prints as written
        {1.25, "1.25"},
        {-2.125, "-2.125"},
        {1.0 / 3, "0.333333"},
        {0.9999999, "1"},
        {1e-9, "0"},
        {-1e-9, "0"},
        {std::nan(""), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
        {-std::numeric_limits<double>::infinity(), "0"},
    };
    for (const auto& c : cases) {
        std::string out;
        engine::JsonWriter::appendNumber(out, c.value);
        EXPECT_EQ(out, c.expected) << "value " << c.value;
    }
}

struct EscapeCase {
    // A std::string and not a char pointer, because one case holds a NUL byte that would end a C
    // string early.
    std::string input;
    const char* expected;
};

// Each rejected byte becomes one U+FFFD (EF BF BD) of its own: the three bytes ED A0 80 give
// three, the two bytes of a sequence cut off at the end give two.
TEST(JsonWriter, StringsAreEscapedAndInvalidUtf8Replaced) {
    const EscapeCase cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"양치 ok", "\"양치 ok\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""}, // 4-byte sequence kept
        {"a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},                                                      // stray byte
        {"\xE0\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // overlong form
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // surrogate
        {"end\xE3\x85", "\"end\xEF\xBF\xBD\xEF\xBF\xBD\""},           // truncated at the end
    };
    for (const auto& c : cases) {
        std::string out;
        engine::JsonWriter::appendEscaped(out, c.input);
        EXPECT_EQ(out, c.expected) << "input " << c.input;
    }
}

// Only backspace and form feed differ between the two forms; keys and values of a writer use its form.
TEST(JsonWriter, BackspaceAndFormFeedCanBeWrittenAsUnicodeEscapes) {
    using Short = engine::JsonWriter::ShortEscapes;
    // 0x7f, the slash and é are included to show that both forms leave them unescaped.
    const std::string text = "\b\f\n\r\t\x01\x1f\x7f\"\\/é";
    std::string all, lineEnds;
    engine::JsonWriter::appendEscaped(all, text, Short::ALL);
    engine::JsonWriter::appendEscaped(lineEnds, text, Short::LINE_ENDS_AND_TAB);
    EXPECT_EQ(all, "\"\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\\\"\\\\/é\"");
    EXPECT_EQ(lineEnds, "\"\\u0008\\u000c\\n\\r\\t\\u0001\\u001f\x7f\\\"\\\\/é\"");
    engine::JsonWriter writer(Short::LINE_ENDS_AND_TAB);
    writer.beginObject().field("\b", "\f").endObject();
    EXPECT_EQ(writer.str(), "{\"\\u0008\":\"\\u000c\"}");
}

TEST(JsonWriter, NestedStructuresGetCommasInTheRightPlaces) {
    engine::JsonWriter out;
    out.beginObject()
        .field("a", 1)
        .key("list")
        .beginArray()
        .value(true)
        .null()
        .beginObject()
        .endObject()
        .beginArray()
        .endArray()
        .endArray()
        .field("s", "x")
        .key("raw")
        .raw("[1,2]")
        .field("f", 2.5)
        .endObject();
    EXPECT_EQ(out.str(), R"({"a":1,"list":[true,null,{},[]],"s":"x","raw":[1,2],"f":2.5})");
}

} // namespace
