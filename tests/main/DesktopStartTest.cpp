// How the real binary starts on a desktop: without a display it says so in one line instead of running
// unseen, a video driver the user names is used as named, and --version names the build.
#include "engine/base/Version.hpp"
#include "main/Program.hpp"
#include "support/Files.hpp"
#include "support/Program.hpp"
#include "support/ScopedEnv.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

namespace fs = std::filesystem;

class DesktopStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "habitdesk-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string dir_;
};

TEST_F(DesktopStartTest, WithoutADisplayOneLineSaysSoAndTheStatusIsOne) {
    const struct {
        const char* display;
        const char* message;
    } cases[] = {
        {nullptr, "habitgame: no display: run with --headless, or set DISPLAY\n"},
        // No X server answers there: SDL would fall back to its invisible offscreen driver.
        {":4242",
         "habitgame: no display: DISPLAY=:4242 cannot be opened: run with --headless, or set DISPLAY\n"},
    };
    test::ScopedEnv noDriver("SDL_VIDEODRIVER", nullptr);
    test::ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
    test::ScopedEnv silent("SDL_AUDIODRIVER", "dummy");
    for (const auto& c : cases) {
        test::ScopedEnv display("DISPLAY", c.display);
        // --until bounds a run that would wrongly go on unseen.
        const int status =
            test::runProgram({"--data-dir", dir_ + "data", "--until", "5", "--trace", dir_ + "trace.jsonl"},
                             dir_ + "stderr.txt");
        EXPECT_EQ(status, 1) << (c.display ? c.display : "no DISPLAY");
        EXPECT_EQ(test::readFile(dir_ + "stderr.txt"), c.message);
        EXPECT_EQ(test::readFile(dir_ + "trace.jsonl"), "") << "the game started";
    }
}

TEST_F(DesktopStartTest, AVideoDriverTheUserNamesIsUsedAsNamed) {
    test::ScopedEnv display("DISPLAY", nullptr);
    test::ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
    test::ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    test::ScopedEnv silent("SDL_AUDIODRIVER", "dummy");
    // The offscreen driver loads and unloads the EGL drivers, whose allocations then have no library name
    // a leak suppression could match; this run is about the driver, so the sanitizer build skips leaks here.
    test::ScopedEnv noLeakCheck("ASAN_OPTIONS", "detect_leaks=0");
    const int status =
        test::runProgram({"--data-dir", dir_ + "data", "--until", "0.5", "--trace", dir_ + "trace.jsonl"},
                         dir_ + "stderr.txt");
    EXPECT_EQ(status, 0) << test::readFile(dir_ + "stderr.txt");
    EXPECT_NE(test::readFile(dir_ + "trace.jsonl").find("\"to\":\"LogoScene\""), std::string::npos);
}

TEST(DesktopVersion, VersionNamesTheProjectVersionAndTheCommit) {
    EXPECT_TRUE(std::regex_match(engine::programVersion(), std::regex(R"(\d+\.\d+\.\d+)")))
        << engine::programVersion();
    EXPECT_TRUE(std::regex_match(engine::programCommit(), std::regex("[0-9a-f]{12}|unknown")))
        << engine::programCommit();
    testing::internal::CaptureStdout();
    const int status = runProgram({"--version"});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, std::string("habitgame ") + engine::programVersion() + " (commit " +
                       engine::programCommit() + ")\n");
}

} // namespace
