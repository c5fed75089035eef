/*
 * Checks how parseCommandLine turns a list of arguments into options, or into a one-line error
 * that begins with the flag at fault. The tests go from the defaults through accepted values to
 * refused ones, and pin the exact wording of some messages. Another test reads the flag table of
 * docs/runtime.md and compares it with commandLineFlags(), so a flag added or changed in one place
 * must be changed in the other. The last one covers the default data folder, which depends on the
 * environment.
 */
#include "main/CommandLine.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <variant>

namespace {

// Splits at white space, so an empty argument or one with a space in it cannot be written this
// way; a test that needs one passes the vector itself.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

TEST(CommandLine, DefaultsWithoutFlags) {
    CommandLineResult result = parseCommandLine({});
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result.options.headless);
    EXPECT_FALSE(result.options.autoplay);
    EXPECT_EQ(result.options.windowWidth, 1024);
    EXPECT_EQ(result.options.windowHeight, 614);
    EXPECT_EQ(result.options.epochSeconds, 1767225600);
    // A negative value marks that no --until was given. The flag cannot produce it by itself, as
    // "--until -1" is refused below.
    EXPECT_LT(result.options.untilSeconds, 0);
    EXPECT_TRUE(result.options.host.wifi);
    EXPECT_EQ(result.options.host.versionCode, 1);
}

// Where a default is checked above, the value here differs from it, such as 800x480 against
// 1024x614, so a flag that is accepted but not stored fails. The three --host flags add up: a
// later one leaves the names set before it alone. A lone "-" is taken as the value of --trace and
// not as a flag.
TEST(CommandLine, EveryFlagIsRead) {
    CommandLineResult result = parseCommandLine(words(
        "--headless --assets A --data-dir D --trace - --screenshots S --script F --until 4.5 --epoch 100 "
        "--window 800x480 --device-language KO --service http://127.0.0.1:2021/ --policy-site "
        "https://p.example --host wifi=0 --host versionCode=7 --host packageId=com.x --autoplay 3 "
        "--decode-workers 0 --check-answer answer.json --pictures P"));
    ASSERT_TRUE(result.ok()) << result.error;
    const CommandLine& o = result.options;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.assetsDir, "A");
    EXPECT_EQ(o.dataDir, "D");
    EXPECT_EQ(o.traceFile, "-");
    EXPECT_EQ(o.screenshotDir, "S");
    EXPECT_EQ(o.scriptFile, "F");
    EXPECT_DOUBLE_EQ(o.untilSeconds, 4.5);
    EXPECT_DOUBLE_EQ(o.epochSeconds, 100);
    EXPECT_EQ(o.windowWidth, 800);
    EXPECT_EQ(o.windowHeight, 480);
    // The code was given as KO: it is stored in lower case.
    EXPECT_EQ(o.deviceLanguage, "ko");
    EXPECT_EQ(o.serviceUrl, "http://127.0.0.1:2021"); // a trailing slash is dropped: paths are appended
    EXPECT_EQ(o.policySiteUrl, "https://p.example");
    EXPECT_FALSE(o.host.wifi);
    EXPECT_EQ(o.host.versionCode, 7);
    EXPECT_EQ(o.host.packageId, "com.x");
    EXPECT_TRUE(o.autoplay);
    EXPECT_EQ(o.autoplayRounds, 3);
    EXPECT_EQ(o.decodeWorkers, 0);
    EXPECT_EQ(o.checkAnswerFile, "answer.json");
    EXPECT_EQ(o.picturesDir, "P");
}

// The word after --autoplay is taken only if it can be the count. Here it is --headless, which
// must still be read as a flag of its own, or there is no word left; both give one round.
TEST(CommandLine, AutoplayRoundCountIsOptional) {
    CommandLineResult alone = parseCommandLine(words("--autoplay --headless"));
    ASSERT_TRUE(alone.ok());
    EXPECT_EQ(alone.options.autoplayRounds, 1);
    EXPECT_TRUE(alone.options.headless);
    CommandLineResult last = parseCommandLine(words("--headless --autoplay"));
    ASSERT_TRUE(last.ok());
    EXPECT_EQ(last.options.autoplayRounds, 1);
}

TEST(CommandLine, SetKeepsTypeAndOrder) {
    CommandLineResult result = parseCommandLine(
        words("--set isBackSound=bool:false --set is_korean=int:1 --set t=float:2.5 --set name=string:a:b= "
              "--set empty=string:"));
    ASSERT_TRUE(result.ok()) << result.error;
    const auto& s = result.options.settings;
    // The elements are read by index below, so a wrong size must end the test here.
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].key, "isBackSound");
    // std::get throws when the variant holds another type, so these lines check the type named in
    // the flag as well as the value.
    EXPECT_EQ(std::get<bool>(s[0].value), false);
    EXPECT_EQ(std::get<int>(s[1].value), 1);
    EXPECT_FLOAT_EQ(std::get<float>(s[2].value), 2.5f);
    EXPECT_EQ(std::get<std::string>(s[3].value), "a:b="); // only the first '=' and ':' split
    // An empty string is a valid value once the type is given, while "--set key" without a type is
    // refused.
    EXPECT_EQ(std::get<std::string>(s[4].value), "");
}

// Every bad command line is refused with a message that names the flag at fault.
TEST(CommandLine, BadFlagsNameTheFlag) {
    struct Case {
        const char* line;
        const char* flag;
    };
    // The values probe the edges of what is accepted: a zero or negative size, text left over
    // after a number (800x600x2, int:1.5), a number too large for a double (1e400), and nan, which
    // is no usable time. For --decode-workers both -1 and 17 are refused, while 0 is accepted in
    // the test above.
    const Case cases[] = {
        {"--bogus", "--bogus"},
        {"--headless -x", "-x"},
        {"--window", "--window"},
        {"--window 800", "--window"},
        {"--window 0x600", "--window"},
        {"--window 800x-1", "--window"},
        {"--window 800x600x2", "--window"},
        {"--until", "--until"},
        {"--until -1", "--until"},
        {"--until soon", "--until"},
        {"--until nan", "--until"},
        {"--epoch 1e400", "--epoch"},
        {"--set", "--set"},
        {"--set key", "--set"},
        {"--set =int:1", "--set"},
        {"--set k=int:1.5", "--set"},
        {"--set k=bool:yes", "--set"},
        {"--set k=float:x", "--set"},
        {"--set k=double:1", "--set"},
        {"--host wifi=2", "--host"},
        {"--host color=red", "--host"},
        {"--host wifi", "--host"},
        {"--service 127.0.0.1:2021", "--service"},
        {"--service ftp://x", "--service"},
        {"--policy-site http://", "--policy-site"},
        {"--device-language korean", "--device-language"},
        {"--device-language k1", "--device-language"},
        {"--autoplay 0", "--autoplay"},
        {"--trace", "--trace"},
        {"--assets", "--assets"},
        {"--data-dir", "--data-dir"},
        {"--decode-workers", "--decode-workers"},
        {"--decode-workers -1", "--decode-workers"},
        {"--decode-workers 17", "--decode-workers"},
        {"--decode-workers two", "--decode-workers"},
    };
    for (const Case& c : cases) {
        CommandLineResult result = parseCommandLine(words(c.line));
        EXPECT_FALSE(result.ok()) << c.line;
        // rfind with position 0 matches only at the start of the text. The colon makes it the
        // whole flag name and not just the beginning of a longer one.
        EXPECT_EQ(result.error.rfind(std::string(c.flag) + ":", 0), 0u) << c.line << " -> " << result.error;
        EXPECT_EQ(result.error.find('\n'), std::string::npos) << "one line: " << result.error;
    }
}

// The messages are part of the program's outside face (one line on standard error, exit status 2).
TEST(CommandLine, BadFlagMessagesStayAsTheyAre) {
    // The arguments are a ready list because two cases hold an empty one, which words() would
    // drop.
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // An empty path is answered like a missing one. The language code is put in lower case before
    // it is checked, so KOR1 is quoted as kor1. An empty argument counts as an unknown flag with
    // an empty name, hence the message that starts with the colon.
    const Case cases[] = {
        {{"--assets"}, "--assets: needs a path"},
        {{"--trace", ""}, "--trace: needs a path"},
        {{"--set"}, "--set: needs KEY=TYPE:VALUE"},
        {{"--set", "k=int:x"}, "--set: not an integer: x in 'k=int:x'"},
        {{"--host"}, "--host: needs NAME=VALUE"},
        {{"--device-language"}, "--device-language: needs a language code"},
        {{"--device-language", "KOR1"},
         "--device-language: expected an ISO 639-1 code such as ko or en, got 'kor1'"},
        {{"--service"}, "--service: needs a URL"},
        {{"--until"}, "--until: needs a number of seconds"},
        {{"--window"}, "--window: needs WxH"},
        {{"--autoplay", "0"}, "--autoplay: the number of rounds must be at least 1"},
        {{"-x"}, "-x: unknown flag (see --help)"},
        {{""}, ": unknown flag (see --help)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseCommandLine(c.args).error, c.error);
}

// docs/runtime.md's flag table and the parser's table name the same flags, each followed by the same form:
// nothing, one value, or an optional value in brackets.
TEST(CommandLine, TheRuntimeDocumentListsTheParsersFlags) {
    auto formOf = [](CommandLineFlag::Arity arity) {
        switch (arity) {
        case CommandLineFlag::Arity::NONE:
            return "flag alone";
        case CommandLineFlag::Arity::ONE:
            return "one value";
        case CommandLineFlag::Arity::OPTIONAL_NUMBER:
            return "optional value";
        }
        // Reached only by a value outside the three enumerators; the "?" matches no form in the
        // document, so the comparison would fail.
        return "?";
    };
    // Maps sort by flag name, so the order of the two tables does not matter.
    std::map<std::string, std::string> code;
    for (const CommandLineFlag& flag : commandLineFlags())
        code[flag.name] = formOf(flag.arity);

    const std::string doc = test::readFile(HABIT_SOURCE_DIR "/docs/runtime.md");
    const std::size_t section = doc.find("\n## Command line\n");
    ASSERT_NE(section, std::string::npos);
    // The 1 skips the newline before the heading, so that the first line read is the heading
    // itself.
    std::istringstream lines(doc.substr(section + 1));
    std::map<std::string, std::string> documented;
    // Matches a table row that starts with a flag in backticks. The first group is the flag, the
    // second the rest up to the closing backtick with its leading space: nothing, a form in
    // brackets or a plain one.
    const std::regex row(R"(^\| `(--?[a-z-]+)( \[[^\]`]+\]| [^`]+)?` \|)");
    std::string line;
    std::getline(lines, line); // the heading
    // The section ends at the next line that starts with "#", a subheading included, so the table
    // must come before one.
    while (std::getline(lines, line) && line.rfind("#", 0) != 0) {
        std::smatch m;
        if (!std::regex_search(line, m, row))
            continue;
        // The text starts with a space, so the character at index 1 tells the forms apart: " [N]"
        // is an optional value, " WxH" one value.
        const std::string rest = m[2].str();
        documented[m[1].str()] = rest.empty()     ? "flag alone"
                                 : rest[1] == '[' ? "optional value"
                                                  : "one value";
    }
    // Equality works both ways: a flag missing from either side fails, and so does a different
    // form.
    EXPECT_EQ(documented, code);
}

TEST(CommandLine, DefaultDataDirFollowsXdg) {
    // The value is copied, as setenv may invalidate the pointer that getenv returned. The checks
    // below are expectations that do not end the test, so the restoring at the end is reached even
    // when one fails.
    std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
    EXPECT_EQ(defaultDataDir(), "/tmp/xdg-test/habitgame/");
    // A relative XDG_DATA_HOME is invalid by the standard and ignored.
    setenv("XDG_DATA_HOME", "relative", 1);
    // What comes before this part depends on the user's home folder, so only the fixed part is
    // looked for.
    EXPECT_NE(defaultDataDir().find("/.local/share/habitgame/"), std::string::npos);
    // An unset variable and an empty one were both saved as an empty string, and both end up
    // unset.
    if (saved.empty())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

} // namespace
