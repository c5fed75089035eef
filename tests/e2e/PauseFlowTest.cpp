// The game's pause box end to end: the real habitgame binary, headless, against the sample service on
// loopback; a script opens the game, pauses it and answers "no", and the trace shows what sound did.
#include "sample-service/SampleService.hpp"
#include "support/Program.hpp"
#include "support/TraceLines.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Past the splash, the two event popups and the promotion (closed), then the start bar at 8.0 s.
constexpr const char* kIntoTheGame = "5.0 tap 792 487\n6.0 tap 792 487\n7.0 tap 842 512\n8.0 tap 511 91\n";

struct Case {
    const char* name;
    const char* script; // after kIntoTheGame; opens the box at `boxAt` and answers "no" at `noAt`
    double boxAt, noAt;
    std::vector<std::string> atNo; // starts and resumes when "no" is answered
    friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

class PauseFlowTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "habitpause-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::vector<std::string> traceLines() const {
        std::vector<std::string> lines;
        std::ifstream in(dir_ + "trace.jsonl");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string dir_;
};

TEST_P(PauseFlowTest, NothingStartsOrResumesUnderTheBoxUntilNo) {
    const Case& c = GetParam();
    SampleService service;
    service.setDataDir(SampleService::dataDirBelow(HABIT_ASSETS_DIR));
    ASSERT_TRUE(service.start(0)) << service.lastError();
    std::ofstream(dir_ + "script.txt") << kIntoTheGame << c.script;
    const int status =
        test::runProgram({"--headless", "--data-dir", dir_ + "data", "--trace", dir_ + "trace.jsonl",
                          "--script", dir_ + "script.txt", "--set", "isCheckPrivacy=bool:true", "--set",
                          "is_korean=int:0", "--service", service.baseUrl(), "--until", "15"});
    service.stop();
    ASSERT_EQ(status, 0);

    std::vector<std::string> underTheBox, atNo;
    for (const auto& [t, what] : test::soundStartsAndResumes(traceLines())) {
        if (t >= c.boxAt && t < c.noAt)
            underTheBox.push_back(what);
        else if (t == c.noAt)
            atNo.push_back(what);
    }
    EXPECT_EQ(underTheBox, std::vector<std::string>{});
    EXPECT_EQ(atNo, c.atNo);
}

const std::vector<std::string> kResumed = {"effects resumeAll", "music resume", "sound resumeAll",
                                           "sound resumeAll"};

INSTANTIATE_TEST_SUITE_P(
    Cases, PauseFlowTest,
    ::testing::Values(
        Case{"BackgroundAndForeground", "11.0 key back\n12.0 background\n12.5 foreground\n14.0 key back\n",
             11.0, 14.0, kResumed},
        // The opening picture is tappable from about 9.0 s; its curtain (1 s) ends under the popping-in box.
        Case{"CurtainEnds",
             "9.5 tap 512 307\n10.3 key back\n12.0 key back\n",
             10.3,
             12.0,
             {"effects resumeAll", "music resume", "sound resumeAll", "music play sound/play0.mp3",
              "sound resumeAll"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
