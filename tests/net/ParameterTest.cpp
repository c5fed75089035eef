/*
 * Checks how a Parameter turns the fields put into it into one form body. A table of cases fixes
 * the whole string: fields sorted by key, the first value kept for a repeated key, and a language
 * field at the end chosen by the is_korean setting. A second test sends awkward values through the
 * encoding and parses the body back, so both the exact bytes and their meaning are held. The last
 * test builds a body twice from one set. The fixture empties the settings before each test, so
 * is_korean is absent unless a test sets it.
 */
#include "net/Parameter.hpp"
#include "NetFixture.hpp"

namespace nettest {
namespace {

struct BodyCase {
    const char* name;
    // A list of pairs rather than a map, so a case can repeat a key and choose the order of the
    // puts.
    std::vector<std::pair<std::string, std::string>> strings;
    std::vector<std::pair<std::string, int>> ints;
    std::optional<int> isKorean; // nullopt: key absent
    std::string expected;
};

class ParameterTest : public NetTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(ParameterTest, BuildsTheBodyByteForByte) {
    const BodyCase& c = GetParam();
    if (c.isKorean)
        engine::Settings::shared().setIntegerForKey("is_korean", *c.isKorean);
    Parameter parameter;
    for (const auto& [key, value] : c.strings)
        parameter.putData(key, value);
    for (const auto& [key, value] : c.ints)
        parameter.putData(key, value);
    EXPECT_EQ(parameter.makeParameters(), c.expected);
    // The trace starts empty for each case, so a count of 1 means the body was built and logged
    // once.
    EXPECT_EQ(countLog("____ makeParameters, Make Parametar :: " + c.expected), 1);
}

// Only is_korean 1 gives korean; 0, 2 and a missing key give english. By sorting alone, language
// would land before zz, so that case shows it is appended after the sorted fields.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ParameterTest,
    ::testing::Values(
        BodyCase{"empty", {}, {}, 0, "language=english"},
        BodyCase{"sorted",
                 {{"package", "P"}, {"os", "android"}, {"country", "korean"}},
                 {},
                 1,
                 "country=korean&os=android&package=P&language=korean"},
        BodyCase{
            "first value wins", {{"os", "android"}, {"os", "ios"}}, {}, 0, "os=android&language=english"},
        BodyCase{"separators in a value are encoded",
                 {{"name", "a&b=c d"}},
                 {},
                 0,
                 "name=a%26b%3Dc d&language=english"},
        BodyCase{"negative int", {}, {{"home", -5}}, 0, "home=-5&language=english"},
        BodyCase{"language stays last",
                 {{"zz", "1"}, {"aa", "2"}, {"lang", "x"}},
                 {},
                 1,
                 "aa=2&lang=x&zz=1&language=korean"},
        BodyCase{"is_korean 2 is english", {}, {}, 2, "language=english"},
        BodyCase{"missing is_korean is english", {}, {}, std::nullopt, "language=english"}),
    [](const ::testing::TestParamInfo<BodyCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here, and names must be unique:
        // "negative int" becomes "negative_int".
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Values as the service and the host may hand them over: only "&", "=", "%", "+" and control bytes are
// encoded; anything else (spaces, UTF-8, other punctuation) goes out byte for byte as before. A standard form
// parser reads every field back exactly as it was put, and no value can add a field.
TEST_F(NetTest, OnlyTheBytesThatBreakTheFormAreEncodedInAValue) {
    struct Case {
        // A std::string with an explicit length can carry the NUL byte, where a C string would end
        // at "nul".
        std::string value;
        std::string sent;
    };
    const Case cases[] = {
        {"Spring Party", "Spring Party"},
        {"봄 축제", "봄 축제"},
        {"com.example.app_2", "com.example.app_2"},
        {"", ""},
        {"a/b?c#d;e,f:g@h!~*'()[]", "a/b?c#d;e,f:g@h!~*'()[]"},
        {"n&package=evil", "n%26package%3Devil"},
        {"100%", "100%25"},
        {"%41", "%2541"},
        {"1+1", "1%2B1"},
        {"line\nbreak\r\ttab", "line%0Abreak%0D%09tab"},
        {std::string("nul\0byte", 8), "nul%00byte"},
        {"del\x7f", "del%7F"},
        {"\x01\x1f", "%01%1F"},
        {"&&==", "%26%26%3D%3D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        Parameter parameter;
        parameter.putData("event_name", c.value);
        parameter.putData("package", "own.pkg");
        const std::string body = parameter.makeParameters();
        EXPECT_EQ(body, "event_name=" + c.sent + "&package=own.pkg&language=english");
        httplib::Params fields;
        // The parser decodes %XX and turns "+" into a space, so a raw "%41" would come back as "A"
        // and "1+1" as "1 1".
        httplib::detail::parse_query_text(body, fields);
        // Sent raw, "n&package=evil" would add a second package field and make four.
        ASSERT_EQ(fields.size(), 3u);
        ASSERT_EQ(fields.count("event_name"), 1u);
        EXPECT_EQ(fields.find("event_name")->second, c.value);
        ASSERT_EQ(fields.count("package"), 1u);
        EXPECT_EQ(fields.find("package")->second, "own.pkg");
    }
}

TEST_F(NetTest, MakingTheBodyLeavesTheSetUnchanged) {
    Parameter parameter;
    parameter.putData("a", 1);
    EXPECT_EQ(parameter.makeParameters(), parameter.makeParameters());
}

} // namespace
} // namespace nettest
