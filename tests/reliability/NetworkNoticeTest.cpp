// A phone that loses its network mid-request: the service accepts the start-up request and never answers.
// The real program, with its own default limits, must show the network notice within 15 s of real time.

#include "HostileServer.hpp"
#include "ProgramRunner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace reliability {
namespace {

TEST(NetworkNoticeTest, SilentServiceGivesTheNoticeWithinFifteenSeconds) {
    char pattern[] = "/tmp/habit-notice-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // Virtual time stands still while the request is open, so the dump runs only after the request ended.
    std::ofstream(dir + "/script.txt") << "5 dump\n+0.5 quit\n";
    HostileServer server;
    const pid_t pid = startProgram({"--headless", "--data-dir", dir + "/data", "--set",
                                    "isCheckPrivacy=bool:true", "--service", server.url("/silent"),
                                    "--script", dir + "/script.txt", "--trace", dir + "/trace.jsonl"});
    ASSERT_GT(pid, 0);
    // Bounded wait: the start-up takes well under a second, the request must be given up in under 15 s.
    const int status = waitProgram(pid, 30);
    ASSERT_NE(status, -1) << "the program did not end within 30 s";
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_GT(server.connections(), 0);
    const double waited = std::chrono::duration<double>(ended - server.firstAccept()).count();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LE(waited, 15.0) << "the notice came " << waited << " s after the request";
    std::cout << "network notice " << waited << " s after the silent service accepted the request\n";

    const std::string trace = readFile(dir + "/trace.jsonl");
    const std::size_t dump = trace.find("\"ev\":\"dump\"");
    ASSERT_NE(dump, std::string::npos);
    EXPECT_NE(trace.find("\"cls\":\"CommonPopup\"", dump), std::string::npos);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace reliability
