// Three rounds of the built-in player on the real program. In the sanitizer build the program carries ASan,
// UBSan and LeakSanitizer, so this run is clean only when no round touches bad memory, hits undefined
// behaviour or leaks at the end.

#include "ProgramRunner.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>

namespace reliability {
namespace {

TEST(AutoplayCleanTest, ThreeRoundsEndCleanly) {
    char pattern[] = "/tmp/habit-autoplay-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const pid_t pid =
        startProgram({"--headless", "--autoplay", "3", "--data-dir", dir + "/data"}, dir + "/stderr.txt");
    ASSERT_GT(pid, 0);
    const int status = waitProgram(pid, 240);
    const std::string errors = readFile(dir + "/stderr.txt");
    ASSERT_NE(status, -1) << "three rounds did not end within 240 s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << errors.substr(errors.size() > 4000 ? errors.size() - 4000 : 0);
    EXPECT_NE(errors.find("autoplay: 3 round(s) played"), std::string::npos);
    for (const char* report : {"Sanitizer", "runtime error", "detected memory leaks"})
        EXPECT_EQ(errors.find(report), std::string::npos) << report << "\n" << errors.substr(0, 4000);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace reliability
