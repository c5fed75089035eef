/*
 * Checks that the shared Settings store gives back what was put into it, through a flush to a JSON
 * file and a load from it, and that a damaged file costs the stored values but never the ability
 * to store new ones. Each test works on a file in its own temporary directory, while the store
 * itself is one shared object, so state is carried from test to test until a load replaces it. A
 * ".bad" file beside the settings file is the sign that a load refused its input, and most tests
 * check for its presence or absence. Trace lines are collected by a listener for the tests that
 * check what was reported.
 */
#include "engine/assets/Settings.hpp"
#include "engine/base/Trace.hpp"
#include "support/Files.hpp"
#include "support/TraceLines.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

namespace fs = std::filesystem;
using engine::Settings;

namespace {

// Comparing bits instead of values tells -0.0f from 0.0f, which == calls equal, and lets a NaN
// match itself, which == never does.
std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The listener captures `this`, and the trace object outlives the fixture, so TearDown has to
// unregister it before `lines_` is destroyed.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/habit-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ / "settings.json";
        listener_ =
            engine::Trace::shared().addListener([this](const std::string& line) { lines_.push_back(line); });
    }
    void TearDown() override {
        engine::Trace::shared().removeListener(listener_);
        fs::remove_all(dir_);
    }

    // A fresh store loaded from `path_`, as a new launch sees it.
    Settings& reload() {
        // References taken earlier stay valid, since it is the same shared object that loads
        // again. That is why tests can call reload() and go on using their old `s`.
        Settings::shared().load(path_.string());
        return Settings::shared();
    }

    // Parsed trace lines with this `ev`.
    std::vector<rapidjson::Document> events(const char* ev) const { return test::parsedEvents(lines_, ev); }

    fs::path dir_;
    fs::path path_;
    std::vector<std::string> lines_;
    int listener_ = 0;
};

// A valid file with a few values of every type, as flush writes it.
std::string validFile(const fs::path& path) {
    // Returns the bytes on disk, so callers can damage copies of them while the original text
    // stays in memory. The values cover all four types, and the string needs escapes for its
    // quotes and newline.
    Settings& s = Settings::shared();
    s.load(path.string());
    s.setBoolForKey("isCheckPrivacy", true);
    s.setIntegerForKey("is_korean", 1);
    // This number has no exact float: neighbours are 131072 apart at this size, and the nearest
    // one is 1767225556992. Only a writer that keeps all the digits a float needs can bring the
    // same one back.
    s.setFloatForKey("interval_popup_time", 1767225600000.0f);
    s.setStringForKey("name", "양치 \"quoted\"\n");
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(s.flush());
    return test::readFile(path);
}

TEST_F(SettingsTest, ValuesSurviveFlushAndReloadBitExactly) {
    // The edges where text forms of floats usually go wrong: an inexact decimal, the sign of zero,
    // the smallest subnormal, the largest finite value, and the infinities and NaN, for which JSON
    // has no number form.
    const float floats[] = {0.1f,
                            -0.0f,
                            1767225600000.0f,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::nanf("")};
    Settings& s = reload();
    s.setBoolForKey("b", false);
    s.setIntegerForKey("i_min", std::numeric_limits<int>::min());
    s.setIntegerForKey("i_max", std::numeric_limits<int>::max());
    for (std::size_t k = 0; k < std::size(floats); ++k)
        s.setFloatForKey("f" + std::to_string(k), floats[k]);
    // The zero byte is appended as its own string, because building a string from a literal with
    // an embedded "\0" would stop there and drop the rest.
    const std::string awkward = std::string("tab\tquote\" back\\ nul") + std::string(1, '\0') + "\x01 한글";
    s.setStringForKey("s", awkward);
    s.setStringForKey("", "empty key");
    ASSERT_TRUE(s.flush());

    // Emptied first, so that the checks below can only be met by values read from the file and not
    // by ones still in memory.
    s.clear();
    reload();
    // The damage copy must be absent: otherwise the load refused a file that flush had just
    // written.
    EXPECT_FALSE(fs::exists(dir_ / "settings.json.bad"));
    EXPECT_TRUE(s.hasKey("b"));
    // The default is the opposite of the stored value, so a lost key would show up as true.
    EXPECT_EQ(s.getBoolForKey("b", true), false);
    EXPECT_EQ(s.getIntegerForKey("i_min"), std::numeric_limits<int>::min());
    EXPECT_EQ(s.getIntegerForKey("i_max"), std::numeric_limits<int>::max());
    for (std::size_t k = 0; k < std::size(floats); ++k)
        EXPECT_EQ(bitsOf(s.getFloatForKey("f" + std::to_string(k))), bitsOf(floats[k])) << "float #" << k;
    EXPECT_EQ(s.getStringForKey("s"), awkward);
    EXPECT_EQ(s.getStringForKey(""), "empty key");
    // 4 keys (b, i_min, i_max, s), 9 floats and the empty key make 14; a stray or merged entry
    // would change the count.
    EXPECT_EQ(s.values().size(), 4u + std::size(floats) + 1u);
}

// Floats spread over every exponent and many mantissas, normal and subnormal, of both signs.
TEST_F(SettingsTest, FloatsAcrossTheWholeRangeReloadBitExactly) {
    Settings& s = reload();
    std::vector<float> written;
    // The counter is 64 bits wide because the bound, 2^32, does not fit in 32 bits and a narrower
    // counter would wrap for ever. The step gives 41011 patterns, about 80 for each exponent (2^23
    // / 104729), and being odd it also varies the lowest mantissa bits. Patterns from 2^31 up are
    // the negative floats.
    for (std::uint64_t bits = 1; bits < (std::uint64_t{1} << 32); bits += 104729) {
        const auto pattern = static_cast<std::uint32_t>(bits);
        float value;
        std::memcpy(&value, &pattern, sizeof value);
        // Infinities and NaNs are left to the test above.
        if (!std::isfinite(value))
            continue;
        // The key takes the size before the push, so "f" + k always belongs to written[k] even
        // though some patterns are skipped.
        s.setFloatForKey("f" + std::to_string(written.size()), value);
        written.push_back(value);
    }
    ASSERT_TRUE(s.flush());
    s.clear();
    reload();
    ASSERT_FALSE(fs::exists(dir_ / "settings.json.bad"));
    for (std::size_t k = 0; k < written.size(); ++k)
        ASSERT_EQ(bitsOf(s.getFloatForKey("f" + std::to_string(k))), bitsOf(written[k])) << written[k];
}

// Reads are strict about type: nothing is converted, and a value of another type is treated like a
// missing key.
TEST_F(SettingsTest, ReadingAnotherTypeOrAMissingKeyGivesTheDefault) {
    Settings& s = reload();
    s.setBoolForKey("bool", true);
    s.setIntegerForKey("int", 7);
    s.setFloatForKey("float", 2.5f);
    // "1" is chosen because a lenient reader could turn it into true, 1 or 1.0.
    s.setStringForKey("string", "1");
    for (const char* key : {"bool", "int", "float", "string", "missing"}) {
        const std::string k = key;
        SCOPED_TRACE(k);
        // Each default differs from the stored value, so for every key exactly one getter may
        // answer with something else, and for "missing" none.
        EXPECT_EQ(s.getBoolForKey(k, false), k == "bool");
        EXPECT_EQ(s.getIntegerForKey(k, -1), k == "int" ? 7 : -1);
        EXPECT_EQ(s.getFloatForKey(k, -1.0f), k == "float" ? 2.5f : -1.0f);
        EXPECT_EQ(s.getStringForKey(k, "def"), k == "string" ? "1" : "def");
    }
    // A key written again with another type holds only the new one.
    s.setIntegerForKey("bool", 3);
    // The bool stored before was true, so false here means that it is gone and the default was
    // used.
    EXPECT_EQ(s.getBoolForKey("bool", false), false);
    EXPECT_EQ(s.getIntegerForKey("bool"), 3);
    s.deleteValueForKey("bool");
    EXPECT_FALSE(s.hasKey("bool"));
}

TEST_F(SettingsTest, WritesAndFlushesAreTraced) {
    Settings& s = reload();
    // Drops whatever the load traced, so the counts below cover only the four writes and the
    // flush.
    lines_.clear();
    s.setBoolForKey("isBackSound", false);
    s.setIntegerForKey("is_korean", -1);
    s.setFloatForKey("interval_popup_time", 0.5f);
    s.setStringForKey("k", "v");
    s.flush();
    const auto settings = events("setting");
    // ASSERT, since the indexing below would run past the end of a shorter list.
    ASSERT_EQ(settings.size(), 4u);
    EXPECT_STREQ(settings[0]["key"].GetString(), "isBackSound");
    EXPECT_STREQ(settings[0]["type"].GetString(), "bool");
    EXPECT_FALSE(settings[0]["value"].GetBool());
    EXPECT_STREQ(settings[1]["type"].GetString(), "int");
    EXPECT_EQ(settings[1]["value"].GetInt(), -1);
    EXPECT_STREQ(settings[2]["type"].GetString(), "float");
    // 0.5 is exact in both float and double, so the comparison needs no tolerance.
    EXPECT_EQ(settings[2]["value"].GetDouble(), 0.5);
    EXPECT_STREQ(settings[3]["type"].GetString(), "string");
    EXPECT_STREQ(settings[3]["value"].GetString(), "v");
    EXPECT_EQ(events("flush").size(), 1u);
}

// A missing file is a normal first start and not damage, so there is nothing to keep as ".bad".
TEST_F(SettingsTest, MissingFileLoadsEmptyAndFlushWritesEvenWithoutChanges) {
    Settings& s = reload();
    EXPECT_TRUE(s.values().empty());
    EXPECT_FALSE(fs::exists(dir_ / "settings.json.bad"));
    ASSERT_TRUE(s.flush());
    ASSERT_TRUE(fs::exists(path_));
    // The file now exists but holds no values; it must load as a sound empty store, not as a
    // damaged one.
    reload();
    EXPECT_TRUE(s.values().empty());
    EXPECT_FALSE(fs::exists(dir_ / "settings.json.bad"));
}

TEST_F(SettingsTest, FlushIntoAMissingDirectoryFailsAndSaysSo) {
    Settings& s = Settings::shared();
    // Only the last directory is missing: the load copes with that, and flush must report failure
    // because it does not create the directory.
    s.load((dir_ / "no-such-dir" / "settings.json").string());
    s.setIntegerForKey("k", 1);
    // Cleared after the load and the write, so that the log line found below comes from flush.
    lines_.clear();
    EXPECT_FALSE(s.flush());
    EXPECT_FALSE(events("log").empty());
}

// Every damaged form must load as an empty store, keep the exact bytes as ".bad", and the next flush must
// write a sound file again.
void expectRecovered(SettingsTest* test, Settings& s, const fs::path& path, const std::string& bytes,
                     const std::string& label) {
    SCOPED_TRACE(label);
    test::writeFile(path, bytes);
    // Without this, a copy left by an earlier case could be taken for the one this load should
    // make.
    fs::remove(path.string() + ".bad");
    s.load(path.string());
    EXPECT_TRUE(s.values().empty());
    EXPECT_EQ(test::readFile(path.string() + ".bad"), bytes);
    // A store that has just refused a file must still be usable: this value goes through a flush
    // and a second load.
    s.setIntegerForKey("after", 1);
    ASSERT_TRUE(s.flush());
    // The first load made this copy on purpose. It has to go before the second load, or the last
    // check could not tell whether the new file was refused as well.
    fs::remove(path.string() + ".bad");
    s.load(path.string());
    EXPECT_EQ(s.getIntegerForKey("after"), 1);
    EXPECT_FALSE(fs::exists(path.string() + ".bad"));
    (void)test;
}

TEST_F(SettingsTest, TruncatedFileAtEveryLengthLoadsEmptyWithBadCopy) {
    // Kept in memory, because each round below overwrites the file at `path_`.
    const std::string valid = validFile(path_);
    // The trailing newline is not part of the JSON text; cutting only it leaves a complete file.
    const std::size_t complete = valid.back() == '\n' ? valid.size() - 1 : valid.size();
    // Starts at 0, the empty file, and ends one short of `complete`, where only the last character
    // of the JSON text is missing.
    for (std::size_t length = 0; length < complete; ++length)
        expectRecovered(this, Settings::shared(), path_, valid.substr(0, length),
                        "truncated to " + std::to_string(length));
}

// Many flips leave valid JSON, such as the 1 of "is_korean" turning into 0 (0x31 ^ 0x01 = 0x30),
// and only the checksum can reveal those. The checksum is optional in a file, so a flip in its
// member name is caught by a different rule: unknown top-level members are refused.
TEST_F(SettingsTest, EveryFlippedBitIsDetected) {
    const std::string valid = validFile(path_);
    Settings& s = Settings::shared();
    for (std::size_t offset = 0; offset < valid.size(); ++offset) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string damaged = valid;
            damaged[offset] = static_cast<char>(damaged[offset] ^ (1 << bit));
            test::writeFile(path_, damaged);
            fs::remove(dir_ / "settings.json.bad");
            s.load(path_.string());
            // ASSERT stops at the first miss; eight loads for each byte of the file would
            // otherwise bury it in repeated failures.
            ASSERT_TRUE(s.values().empty()) << "offset " << offset << " bit " << bit;
            ASSERT_TRUE(fs::exists(dir_ / "settings.json.bad")) << "offset " << offset << " bit " << bit;
        }
    }
}

// A fault in the structure of the file or of one entry rejects the whole file, unlike a value that
// merely does not fit its declared type, which costs only its own entry (see the hand-written file
// below). In the UTF-8 cases, \xC3 announces a second byte that "(" (\x28) cannot be, and \xFF
// occurs nowhere in UTF-8.
TEST_F(SettingsTest, WrongShapesAndInvalidUtf8LoadEmptyWithBadCopy) {
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"not JSON", "garbage"},
        {"array", "[]"},
        {"no format", R"({"values":{}})"},
        {"other format", R"({"format":2,"values":{}})"},
        {"format as string", R"({"format":"1","values":{}})"},
        {"values as array", R"({"format":1,"values":[]})"},
        {"entry not an object", R"({"format":1,"values":{"k":3}})"},
        {"unknown type", R"({"format":1,"values":{"k":{"type":"double","value":3}}})"},
        {"entry without value", R"({"format":1,"values":{"k":{"type":"int"}}})"},
        {"unknown top-level member", R"({"format":1,"values":{},"extra":0})"},
        {"checksum mismatch",
         R"({"format":1,"values":{"k":{"type":"int","value":3}},"checksum":"00000000"})"},
        {"invalid UTF-8 in a value",
         "{\"format\":1,\"values\":{\"k\":{\"type\":\"string\",\"value\":\"\xC3\x28\"}}}"},
        {"invalid UTF-8 in a key", "{\"format\":1,\"values\":{\"\xFF\":{\"type\":\"int\",\"value\":1}}}"},
        {"trailing garbage", R"({"format":1,"values":{}} x)"},
    };
    for (const auto& c : cases)
        expectRecovered(this, Settings::shared(), path_, c.bytes, c.label);
}

// A file without a checksum is accepted, so it can be edited by hand. Of the seven entries three
// are kept: an int, an integer literal read as a float, and a zero whose large exponent must not
// count as overflow. 4294967296 is 2^32, which would become 0 if it were cut to 32 bits instead of
// dropped.
TEST_F(SettingsTest, HandWrittenFileKeepsWellTypedValuesAndDropsMismatches) {
    test::writeFile(path_, R"({"format":1,"values":{)"
                           R"("ok_int":{"type":"int","value":3},)"
                           R"("ok_float":{"type":"float","value":2},)"
                           R"("zero_float":{"type":"float","value":0e85},)"
                           R"("bad_int":{"type":"int","value":"3"},)"
                           R"("big_int":{"type":"int","value":4294967296},)"
                           R"("bad_bool":{"type":"bool","value":1},)"
                           R"("bad_string":{"type":"string","value":null}}})");
    Settings& s = reload();
    EXPECT_EQ(s.getIntegerForKey("ok_int"), 3);
    EXPECT_EQ(s.getFloatForKey("ok_float"), 2.0f);
    // With 1.0f as the default, a zero result proves that the entry was really read.
    EXPECT_EQ(bitsOf(s.getFloatForKey("zero_float", 1.0f)), bitsOf(0.0f));
    EXPECT_EQ(s.values().size(), 3u);
    EXPECT_FALSE(fs::exists(dir_ / "settings.json.bad"));
}

TEST_F(SettingsTest, InvalidUtf8WrittenByTheGameStillGivesALoadableFile) {
    Settings& s = reload();
    // Neither byte is valid here: \xFF never is, and \xC3 lacks its second byte. Each is replaced
    // on its own by U+FFFD, three bytes (EF BF BD) in UTF-8.
    s.setStringForKey("text", "ok\xFF\xC3");
    s.setIntegerForKey("key\xFE", 5);
    s.setIntegerForKey("other", 9);
    ASSERT_TRUE(s.flush());
    reload();
    EXPECT_FALSE(fs::exists(dir_ / "settings.json.bad"));
    EXPECT_EQ(s.getStringForKey("text"), "ok\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(s.getIntegerForKey("other"), 9);
}

// A low surrogate escape alone ("\uDC00") decodes to three bytes that are not UTF-8: kept as they were, the
// next flush wrote a file that no longer loaded, and every setting was lost on the next start. Each of the
// bytes is replaced, as in any other text that is not UTF-8.
TEST_F(SettingsTest, HalfASurrogatePairReadsAsAReplacementAndKeepsTheFileLoadable) {
    // The raw strings keep the backslashes, so the escapes reach the JSON parser undecoded. U+DDE9
    // would decode to ED B7 A9, hence three replacement characters, and the "e9" belongs to the
    // escape, not to the text.
    test::writeFile(path_, R"({"format":1,"values":{)"
                           R"("text":{"type":"string","value":"a\uDDe9"},)"
                           R"("k\uDC00":{"type":"int","value":4},)"
                           R"("other":{"type":"int","value":9}}})");
    const std::string replaced = "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";
    Settings& s = reload();
    EXPECT_EQ(s.getStringForKey("text"), "a" + replaced);
    EXPECT_EQ(s.getIntegerForKey("k" + replaced), 4);
    // The second round proves the replacement is stable: the repaired text is written as valid
    // UTF-8 and reads back unchanged, in keys as well as values.
    ASSERT_TRUE(s.flush());
    reload();
    EXPECT_FALSE(fs::exists(dir_ / "settings.json.bad"));
    EXPECT_EQ(s.getStringForKey("text"), "a" + replaced);
    EXPECT_EQ(s.getIntegerForKey("k" + replaced), 4);
    EXPECT_EQ(s.getIntegerForKey("other"), 9);
}

// fixture/settings.json was written by the store before it used the shared JSON writer and zlib's CRC-32:
// control characters (\u0008 and \u000c for backspace and form feed), quotes, backslashes, slashes, Korean,
// an emoji, bytes that were not UTF-8 (written as U+FFFD), the empty key, and every type at its edges.
const fs::path kEarlierFile = fs::path(HABIT_SOURCE_DIR) / "tests/engine/settings/fixture/settings.json";

// The variant's active type is part of the expectation, so 1 and true are different cases.
struct StoredCase {
    std::string key;
    Settings::Value value;
};

// The s suffix makes real strings that keep embedded zero bytes: the control character value
// begins with one and would be empty as a plain C string.
std::vector<StoredCase> earlierFileValues() {
    using namespace std::string_literals;
    const std::string replacement = "\xEF\xBF\xBD";
    return {
        {"", ""s},
        {"b_false", false},
        {"broken" + replacement, "bad" + replacement + "(" + replacement + replacement + replacement},
        {"ctl\x01\b\f\x1f\x7f", "\0\x01\b\t\n\v\f\r\x1b\x1f\x7f"s},
        {"event_1_1767225556992.000000", 1767312000000.0f},
        {"f_denorm", std::numeric_limits<float>::denorm_min()},
        {"f_inf", std::numeric_limits<float>::infinity()},
        {"f_max", std::numeric_limits<float>::max()},
        {"f_nan", std::nanf("")},
        {"f_neg", -2.5f},
        {"f_neginf", -std::numeric_limits<float>::infinity()},
        {"f_negzero", -0.0f},
        {"f_tenth", 0.1f},
        {"i_max", std::numeric_limits<int>::max()},
        {"i_min", std::numeric_limits<int>::min()},
        {"i_neg", -1},
        {"i_zero", 0},
        {"isCheckPrivacy", true},
        {"is_korean", 1},
        {"popup_setting_time", 1767225600000.0f},
        {"quote\"back\\slash/", "say \"hi\" \\ and / done"s},
        {"한글키", "양치 이벤트 😀 é"s},
    };
}

TEST_F(SettingsTest, AFileWrittenByTheEarlierStoreLoadsToTheSameValues) {
    // Works on a copy, so that a refused load puts its ".bad" file in the temporary directory and
    // not in the source tree.
    test::writeFile(path_.string(), test::readFile(kEarlierFile.string()));
    Settings& s = reload();
    EXPECT_FALSE(fs::exists(dir_ / "settings.json.bad"));
    const std::vector<StoredCase> expected = earlierFileValues();
    // Equal sizes together with each expected key being found rule out extra entries.
    ASSERT_EQ(s.values().size(), expected.size());
    for (const StoredCase& c : expected) {
        SCOPED_TRACE(c.key);
        auto found = s.values().find(c.key);
        ASSERT_NE(found, s.values().end());
        // The types must agree before std::get below, which throws if another alternative is held.
        ASSERT_EQ(found->second.index(), c.value.index());
        // Floats go through bitsOf, because the NaN entry would never compare equal and -0.0f
        // would match 0.0f.
        if (const float* f = std::get_if<float>(&c.value))
            EXPECT_EQ(bitsOf(std::get<float>(found->second)), bitsOf(*f));
        else
            EXPECT_EQ(found->second, c.value);
    }
}

// The same values flush into the same bytes, checksum included: a store that did not change leaves its file
// as the earlier store wrote it.
TEST_F(SettingsTest, TheSameValuesFlushIntoTheEarlierStoresBytes) {
    // No file exists yet, so this empties the shared store, and the flush writes nothing but the
    // values set below.
    Settings& s = reload();
    for (const StoredCase& c : earlierFileValues()) {
        // get_if returns null unless exactly that type is held, so each value reaches the setter
        // of its own type, and the stored type name stays the same.
        if (const bool* b = std::get_if<bool>(&c.value))
            s.setBoolForKey(c.key, *b);
        else if (const int* i = std::get_if<int>(&c.value))
            s.setIntegerForKey(c.key, *i);
        else if (const float* f = std::get_if<float>(&c.value))
            s.setFloatForKey(c.key, *f);
        else
            s.setStringForKey(c.key, std::get<std::string>(c.value));
    }
    ASSERT_TRUE(s.flush());
    const std::string earlier = test::readFile(kEarlierFile.string());
    // Two empty strings would compare equal, so an empty fixture must fail here.
    ASSERT_FALSE(earlier.empty());
    EXPECT_EQ(test::readFile(path_.string()), earlier);
}

} // namespace
