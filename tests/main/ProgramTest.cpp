// Runs the real habitgame binary headless and reads what it reports: exit status, standard error, trace.
#include "support/Program.hpp"
#include "sample-service/SampleService.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string err;
};

// Gives each test a temporary folder for everything the binary reads and writes. The file names in
// it are fixed, so a second run in the same test writes to the same paths and results have to be
// read before it starts.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so it needs a writable string, and pattern holds
        // the real name afterwards. dir_ gets a trailing slash so that file names can simply be
        // appended.
        std::string pattern = (fs::temp_directory_path() / "habitprog-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Starts the binary with an argument list (no shell), standard error into a file, and waits for it.
    Outcome run(const std::vector<std::string>& args) {
        const std::string errFile = dir_ + "stderr.txt";
        Outcome result;
        result.status = test::runProgram(args, errFile);
        result.err = test::readFile(errFile);
        return result;
    }

    // The usual headless flags with this test's own data folder and trace file.
    std::vector<std::string> headless(std::vector<std::string> more) {
        std::vector<std::string> args = {"--headless", "--data-dir", dir_ + "data", "--trace",
                                         dir_ + "trace.jsonl"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // The stream is a temporary that is closed at the end of its statement, so the text is on disk
    // before the binary starts. Every call writes the same file, so a test can hold only one
    // script at a time.
    std::string script(const std::string& text) {
        std::string path = dir_ + "script.txt";
        std::ofstream(path) << text;
        return path;
    }

    // Meant to be called after run(), which returns only when the binary has ended, so the trace
    // is complete.
    std::vector<std::string> traceLines() const {
        std::vector<std::string> lines;
        std::istringstream in(test::readFile(dir_ + "trace.jsonl"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // "t ev detail" for the events that tell the launch story.
    std::vector<std::string> story() const {
        // Keeps setting, flush, scene and sound events and drops the rest, including a sound
        // without a file. A line with t 1.5, ev sound and file lumiq.mp3 becomes "1.5 sound
        // lumiq.mp3".
        std::vector<std::string> out;
        for (const std::string& line : traceLines()) {
            rapidjson::Document d;
            d.Parse(line.c_str());
            EXPECT_FALSE(d.HasParseError()) << line;
            if (d.HasParseError())
                continue;
            std::string ev = d["ev"].GetString();
            std::ostringstream item;
            // The stream prints a whole time without decimals, so 4.0 reads as 4. A setting's bool
            // is widened to int by the conditional below, so false is printed as 0 and an integer
            // 0 looks the same.
            item << d["t"].GetDouble() << " " << ev;
            if (ev == "setting")
                item << " " << d["key"].GetString() << "="
                     << (d["value"].IsBool() ? d["value"].GetBool() : d["value"].GetInt());
            else if (ev == "sound" && d.HasMember("file"))
                item << " " << d["file"].GetString();
            else if (ev == "scene")
                item << " " << d["to"].GetString() << " " << d["transition"].GetString();
            else if (ev != "flush")
                continue;
            out.push_back(item.str());
        }
        return out;
    }

    std::string dir_;
};

// The run ends at 4.1, just after the consent scene appears at 4, so the list holds the whole
// launch and nothing later. The language must be set and flushed before the first scene is shown.
TEST_F(ProgramTest, FirstKoreanLaunchStoresTheLanguageThenSplashesToConsent) {
    Outcome r = run(headless({"--device-language", "ko", "--until", "4.1"}));
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> expected = {"0 setting is_korean=1", "0 flush", "0 scene LogoScene none",
                                         "1.5 sound lumiq.mp3", "4 scene PrivacyPopupScene none"};
    EXPECT_EQ(story(), expected);
    // The trace tells only that a flush took place; this shows that the value reached the file.
    EXPECT_NE(test::readFile(dir_ + "data/settings.json").find("is_korean"), std::string::npos);
}

// The device says Korean but the stored value says 0, and the stored one must win. With the sound
// setting off, the line at 1.5 that the first launch has is missing here.
TEST_F(ProgramTest, StoredSettingsAreWrittenBeforeLaunchAndHonoured) {
    Outcome r = run(headless({"--device-language", "ko", "--until", "4.1", "--set", "is_korean=int:0",
                              "--set", "isBackSound=bool:false"}));
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> expected = {"0 setting is_korean=0", "0 setting isBackSound=0", "0 flush",
                                         "0 scene LogoScene none", "4 scene PrivacyPopupScene none"};
    EXPECT_EQ(story(), expected) << "no first-launch write over the stored language, and a silent splash";
}

TEST_F(ProgramTest, BadFlagsAndScriptLinesExitWithTwoAndOneMessage) {
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--headless", "--window", "12"}, "--window"},
        {{"--headless", "--set", "x=int:one"}, "--set"},
        {{"--headless", "--script", "/no/such/script"}, "--script"},
        {{"--headless", "--script", script("0 dump\n\n1 fly away\n")}, "line 3"},
        {{"--headless", "--trace", "/no/such/dir/trace"}, "--trace"},
    };
    for (const Case& c : cases) {
        // The case is const, so its arguments are copied. The data folder goes in front, which
        // keeps these runs inside the test's own folder and leaves the arguments of the case
        // together at the end.
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--data-dir", dir_ + "data"});
        Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << c.mentions;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        // Exactly one newline means one complete line: neither a second message nor a usage text
        // may follow.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// A time with a plus counts from the line before, so "+0.5 dump" after 0.5 runs at 1, which is the
// t looked for below. The quit at 1.5 has to end the run long before the limit of 30.
TEST_F(ProgramTest, ScriptQuitScreenshotAndDumpReachTheTrace) {
    Outcome r = run(headless({"--screenshots", dir_ + "shots", "--script",
                              script("0.5 screenshot splash\n+0.5 dump\n1.5 quit\n"), "--until", "30"}));
    EXPECT_EQ(r.status, 0) << r.err;
    std::string png = test::readFile(dir_ + "shots/splash.png");
    // A PNG file opens with an 8-byte signature, the byte 0x89 followed by the letters PNG and
    // four more. The size check also keeps substr from throwing on an empty file.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    std::string all = test::readFile(dir_ + "trace.jsonl");
    EXPECT_NE(all.find(R"("ev":"screenshot","file":")" + dir_ + "shots/splash.png\"}"), std::string::npos);
    EXPECT_NE(all.find(R"({"t":1,"ev":"dump","tree":{"type":"Scene")"), std::string::npos);
    EXPECT_NE(all.find(R"("cls":"LogoScene")"), std::string::npos);
    EXPECT_NE(all.find(R"({"t":1.5,"ev":"input","cmd":"quit"})"), std::string::npos);
    EXPECT_EQ(all.find("PrivacyPopupScene"), std::string::npos) << "quit ends the run before the route";
}

// The same flags, script, settings and service answers give the same trace, line for line.
TEST_F(ProgramTest, TwoIdenticalRunsGiveIdenticalTraces) {
    // One service answers both runs, so its address is the same in both and cannot be a source of
    // difference.
    SampleService service;
    service.setDataDir(SampleService::dataDirBelow(HABIT_ASSETS_DIR));
    ASSERT_TRUE(service.start(0)) << service.lastError();
    std::string text =
        script("1 tap 512 300\n2 background\n2.5 foreground\n4.5 tap 512 100\n5 dump\n6 quit\n");
    // Clears the data folder first, because settings saved by one run would change how the next
    // one starts. The trace is read before returning, since the next run uses the same path.
    auto once = [&] {
        std::error_code ignored;
        fs::remove_all(dir_ + "data", ignored);
        Outcome r = run(headless({"--service", service.baseUrl(), "--set", "isCheckPrivacy=bool:true",
                                  "--script", text, "--device-language", "en"}));
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines = traceLines();
        // The ms values may differ from run to run, so "ms":12.5 becomes "ms":0 on both sides. The
        // t times are left alone and have to match.
        static const std::regex ms(R"("ms":[0-9.]+)");
        for (std::string& line : lines)
            line = std::regex_replace(line, ms, R"("ms":0)");
        return lines;
    };
    std::vector<std::string> first = once();
    std::vector<std::string> second = once();
    // Two traces that are nearly empty would be equal as well, so a minimum length is asked for
    // first.
    ASSERT_GT(first.size(), 10u);
    EXPECT_NE(test::readFile(dir_ + "trace.jsonl").find(R"("ev":"http")"), std::string::npos)
        << "the service was asked";
    // Stops the test before the loop, which indexes the second trace by the length of the first.
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i], second[i]) << "line " << i + 1;
    service.stop();
}

// Every frame drawn with its pictures decoded ahead (on worker threads, or on the main thread between
// frames) gives the same screenshots, byte for byte, and the same trace as drawing only the screenshots'
// frames and decoding at the draw: decoding ahead changes when work is done, never what is shown or done.
TEST_F(ProgramTest, DecodingAheadChangesNoPixelAndNoTraceLine) {
    SampleService service;
    service.setDataDir(SampleService::dataDirBelow(HABIT_ASSETS_DIR));
    ASSERT_TRUE(service.start(0)) << service.lastError();
    // The splash, the consent scene's first frame, the main menu with its first popup, both halves of the
    // fade to the game, and the first stage.
    const std::vector<std::string> names = {"splash",     "consent",   "menu", "popup",
                                            "fading_out", "fading_in", "stage"};
    std::string shots =
        script("0.1 screenshot splash\n4.02 screenshot consent\n6.4 screenshot menu\n9.05 screenshot popup\n"
               "12.8 screenshot fading_out\n13.05 screenshot fading_in\n14.65 screenshot stage\n");
    // Returns the trace lines followed by one entry per screenshot, its name and then the bytes of
    // the file, so that one comparison covers both. The old pictures are deleted first so that one
    // from an earlier run cannot pass for a new one.
    auto once = [&](std::vector<std::string> flags) {
        std::error_code ignored;
        fs::remove_all(dir_ + "data", ignored);
        fs::remove_all(dir_ + "shots", ignored);
        std::vector<std::string> args = {"--service",     service.baseUrl(), "--autoplay", "--until", "15",
                                         "--screenshots", dir_ + "shots",    "--script",   shots};
        args.insert(args.end(), flags.begin(), flags.end());
        Outcome r = run(headless(args));
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines = traceLines();
        static const std::regex ms(R"("ms":[0-9.]+)");
        for (std::string& line : lines)
            line = std::regex_replace(line, ms, R"("ms":0)");
        for (const std::string& name : names)
            lines.push_back(name + ".png " + test::readFile(dir_ + "shots/" + name + ".png"));
        return lines;
    };
    const std::vector<std::string> atTheDraw = once({});
    ASSERT_GT(atTheDraw.size(), 20u);
    // Looked at now, because the next run deletes the folder. It makes a missing picture a failure
    // under its own name.
    for (const std::string& name : names)
        ASSERT_TRUE(fs::exists(dir_ + "shots/" + name + ".png")) << name;
    for (const char* workers : {"3", "0"}) {
        const std::vector<std::string> ahead =
            once({"--frame-stats", dir_ + "stats.tsv", "--decode-workers", workers});
        // The lengths must agree before the loop below can index both lists.
        ASSERT_EQ(ahead.size(), atTheDraw.size()) << workers << " workers";
        // EXPECT_TRUE is used on the comparison because EXPECT_EQ would print both values, and for
        // a screenshot that means whole PNG files. The message shows the first 200 bytes, enough
        // to tell the trace line or the picture's name.
        for (std::size_t i = 0; i < ahead.size(); ++i)
            EXPECT_TRUE(ahead[i] == atTheDraw[i])
                << workers << " workers, line " << i + 1 << ": " << ahead[i].substr(0, 200);
    }
    service.stop();
}

} // namespace
