// Files that cannot be read, at the real program: in the settings file's place they give defaults and a log
// line (never a failure or a hang); named on the command line they are a bad flag (status 2, one line).

#include "ProgramRunner.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace reliability {
namespace {

namespace fs = std::filesystem;

// Ample for a start-up of half a second of virtual time; a program still running then is stuck.
constexpr double kDeadlineSeconds = 60;

class UnreadableFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/habit-unreadable-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the program to its end; its exit status (-1: still running at the deadline, then killed; -2: ended
    // by a signal) and standard error.
    std::pair<int, std::string> run(const std::vector<std::string>& arguments) {
        const std::string errors = (dir_ / "stderr.txt").string();
        const pid_t pid = startProgram(arguments, errors);
        EXPECT_GT(pid, 0);
        const int status = waitProgram(pid, kDeadlineSeconds);
        const int code = status == -1 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        return {code, readFile(errors)};
    }

    fs::path dir_;
};

TEST_F(UnreadableFilesTest, SettingsThatCannotBeReadStartTheGameWithDefaults) {
    const struct {
        const char* name;
        std::function<void(const fs::path& place)> make;
        bool flushWrites; // false: the place is left as it is and the first launch's flush fails
    } places[] = {
        {"directory", [](const fs::path& p) { test::writeFile((p / "keep.txt").string(), "kept"); }, false},
        {"FIFO", [](const fs::path& p) { test::makeFifo(p); }, false},
        {"symbolic link to a FIFO",
         [](const fs::path& p) {
             test::makeFifo(p.parent_path() / "fifo");
             fs::create_symlink(p.parent_path() / "fifo", p);
         },
         false},
        // A regular file whose read fails, even for root; the link is replaced by the store's own file.
        {"read error", [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); }, true},
    };
    for (const auto& c : places) {
        SCOPED_TRACE(c.name);
        const fs::path data = dir_ / c.name;
        fs::create_directories(data);
        const fs::path place = data / "settings.json";
        c.make(place);
        const std::string kindBefore = test::kindOf(place);
        const fs::path trace = data / "trace.jsonl";
        const auto [status, errors] = run({"--headless", "--data-dir", data.string(), "--device-language",
                                           "en", "--until", "0.5", "--trace", trace.string()});
        ASSERT_NE(status, -1) << "the program did not end within " << kDeadlineSeconds << " s";
        EXPECT_EQ(status, 0) << errors;
        const std::string lines = readFile(trace.string());
        // One line about the settings' place at load, then the splash as on any first launch.
        EXPECT_NE(lines.find("\"ev\":\"log\",\"text\":\"Settings: " + place.string()), std::string::npos)
            << lines;
        EXPECT_NE(lines.find("\"to\":\"LogoScene\""), std::string::npos) << lines;
        EXPECT_NE(lines.find(std::string("\"ev\":\"flush\",\"ok\":") + (c.flushWrites ? "true" : "false")),
                  std::string::npos)
            << lines;
        if (c.flushWrites) {
            EXPECT_EQ(test::kindOf(place), "file");
        } else {
            EXPECT_EQ(test::kindOf(place), kindBefore);
        }
        if (kindBefore == "directory") {
            EXPECT_EQ(readFile((place / "keep.txt").string()), "kept");
        }
    }
}

TEST_F(UnreadableFilesTest, FilesNamedOnTheCommandLineThatCannotBeReadAreBadFlags) {
    const struct {
        const char* name;
        const char* flag;
        std::function<std::string(const fs::path& dir)> make; // returns the path given to the flag
        const char* mentions;
    } cases[] = {
        {"script: directory", "--script", [](const fs::path& d) { return d.string(); }, "is a directory"},
        {"script: FIFO", "--script",
         [](const fs::path& d) {
             test::makeFifo(d / "fifo");
             return (d / "fifo").string();
         },
         "is a FIFO"},
        {"script: symbolic link to a FIFO", "--script",
         [](const fs::path& d) {
             test::makeFifo(d / "fifo");
             fs::create_symlink(d / "fifo", d / "link");
             return (d / "link").string();
         },
         "is a FIFO"},
        {"script: read error", "--script", [](const fs::path&) { return std::string("/proc/self/mem"); },
         "cannot be read"},
        {"script: too large", "--script",
         [](const fs::path& d) {
             std::string text;
             while (text.size() <= 1024 * 1024)
                 text += "# a comment line that makes the script long\n";
             test::writeFile((d / "long.txt").string(), text + "0 quit\n");
             return (d / "long.txt").string();
         },
         "larger than 1048576 bytes"},
        {"frame statistics: directory", "--frame-stats", [](const fs::path& d) { return d.string(); },
         "--frame-stats"},
        {"trace: directory", "--trace", [](const fs::path& d) { return d.string(); }, "--trace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_ / "named";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string named = c.make(folder);
        const auto [status, errors] =
            run({"--headless", "--data-dir", (dir_ / "data").string(), "--until", "0.5", c.flag, named});
        ASSERT_NE(status, -1) << "the program did not end within " << kDeadlineSeconds << " s";
        EXPECT_EQ(status, 2) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_NE(errors.find(c.flag), std::string::npos) << errors;
        EXPECT_NE(errors.find(named), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.mentions), std::string::npos) << errors;
    }
}

} // namespace
} // namespace reliability
