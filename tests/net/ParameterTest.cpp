/*
 * Pins the exact text of a request body built from key and value pairs. Each case fills a fresh
 * parameter set, strings before ints, and compares the result and its log line with one expected
 * string. The fixture clears settings and trace before each case, so neither the language nor the
 * log count carries over.
 */
#include "net/Parameter.hpp"
#include "NetFixture.hpp"

namespace nettest {
namespace {

struct BodyCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> strings;
    std::vector<std::pair<std::string, int>> ints;
    std::optional<int> isKorean; // nullopt: key absent
    std::string expected;
};

class ParameterTest : public NetTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(ParameterTest, BuildsTheBodyByteForByte) {
    const BodyCase& c = GetParam();
    // Left unset for nullopt, so that case exercises the default for a missing key and not a
    // stored 0.
    if (c.isKorean)
        engine::Settings::shared().setIntegerForKey("is_korean", *c.isKorean);
    Parameter parameter;
    for (const auto& [key, value] : c.strings)
        parameter.putData(key, value);
    for (const auto& [key, value] : c.ints)
        parameter.putData(key, value);
    EXPECT_EQ(parameter.makeParameters(), c.expected);
    EXPECT_EQ(countLog("____ makeParameters, Make Parametar :: " + c.expected), 1);
}

// Keys come out sorted, whatever order they went in, and language follows them all: "zz" still
// precedes it. For a repeated key the first value stays, so "os" remains android.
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
        BodyCase{"nothing escaped", {{"name", "a&b=c d"}}, {}, 0, "name=a&b=c d&language=english"},
        BodyCase{"negative int", {}, {{"home", -5}}, 0, "home=-5&language=english"},
        BodyCase{"language stays last",
                 {{"zz", "1"}, {"aa", "2"}, {"lang", "x"}},
                 {},
                 1,
                 "aa=2&lang=x&zz=1&language=korean"},
        BodyCase{"is_korean 2 is english", {}, {}, 2, "language=english"},
        BodyCase{"missing is_korean is english", {}, {}, std::nullopt, "language=english"}),
    [](const ::testing::TestParamInfo<BodyCase>& info) {
        // Test names may hold only letters, digits and underscores, so "first value wins" becomes
        // "first_value_wins". Two cases differing only in punctuation would clash.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(NetTest, MakingTheBodyLeavesTheSetUnchanged) {
    Parameter parameter;
    parameter.putData("a", 1);
    EXPECT_EQ(parameter.makeParameters(), parameter.makeParameters());
}

} // namespace
} // namespace nettest
