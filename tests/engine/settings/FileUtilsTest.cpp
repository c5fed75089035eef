#include "engine/assets/FileUtils.hpp"
#include "support/Files.hpp"
#include "support/ScopedEnv.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using engine::FileUtils;

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/habit-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        root_ = dir_ / "assets";
        extra_ = dir_ / "extra";
        test::writeFile(root_ / "image/a.png", "root a");
        test::writeFile(extra_ / "image/a.png", "extra a");
        test::writeFile(extra_ / "only_extra.txt", "extra only");
        test::writeFile(root_ / "sub/only_sub.txt", "below root");
        test::writeFile(dir_ / "secret.txt", "outside");
        // A fresh object: the shared one keeps its search paths for the whole program.
        files_.setAssetRoot(root_.string());
        files_.addSearchPath(extra_.string());
        files_.addSearchPath("sub"); // relative search paths are below the asset root
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_, root_, extra_;
    FileUtils files_;
};

TEST_F(FileUtilsTest, FindsAssetsInRootThenSearchPathsAndRefusesEscapes) {
    const struct {
        std::string name;
        std::string expected; // "" = not found
    } cases[] = {
        {"image/a.png", (root_ / "image/a.png").string()},
        {"only_extra.txt", (extra_ / "only_extra.txt").string()},
        {"only_sub.txt", (root_ / "sub/only_sub.txt").string()},
        {"missing.png", ""},
        {"", ""},
        {"image", ""}, // a directory is not a file
        {"../secret.txt", ""},
        {"image/../../secret.txt", ""},
        {"..", ""},
        {(dir_ / "secret.txt").string(), (dir_ / "secret.txt").string()}, // absolute and present
        {(dir_ / "nothing.txt").string(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files_.fullPathForFilename(c.name), c.expected);
        EXPECT_EQ(files_.isFileExist(c.name), !c.expected.empty());
    }
    // Names that merely contain dots are ordinary.
    test::writeFile(root_ / "a..b/..c", "dots");
    EXPECT_EQ(files_.getStringFromFile("a..b/..c"), "dots");
}

TEST_F(FileUtilsTest, ReadsWholeFilesAndEmptyWhenMissing) {
    const std::string binary("\x89PNG\0\r\n\x1a", 8);
    test::writeFile(root_ / "bin.dat", binary);
    const std::vector<char> data = files_.getDataFromFile("bin.dat");
    EXPECT_EQ(std::string(data.begin(), data.end()), binary);
    EXPECT_EQ(files_.getStringFromFile("image/a.png"), "root a");
    EXPECT_TRUE(files_.getDataFromFile("missing").empty());
}

TEST_F(FileUtilsTest, WritablePathIsCreatedAndEndsWithSlash) {
    const fs::path nested = dir_ / "data/deeper/still";
    files_.setWritablePath(nested.string());
    EXPECT_EQ(files_.getWritablePath(), nested.string() + "/");
    EXPECT_TRUE(fs::is_directory(nested));
    files_.setWritablePath(nested.string() + "/");
    EXPECT_EQ(files_.getWritablePath(), nested.string() + "/");
}

// A relative writable directory is taken from the current directory once: what is written there is found
// again (it used to be looked up among the assets, so cached pictures were fetched at every launch).
TEST_F(FileUtilsTest, ARelativeWritablePathFindsItsOwnFiles) {
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    files_.setWritablePath("data");
    fs::current_path(before);
    EXPECT_EQ(files_.getWritablePath(), (dir_ / "data").string() + "/");
    ASSERT_TRUE(engine::writeFileAtomically(files_.getWritablePath() + "picture.png", "bytes"));
    EXPECT_TRUE(files_.isFileExist(files_.getWritablePath() + "picture.png"));
    EXPECT_EQ(files_.getStringFromFile(files_.getWritablePath() + "picture.png"), "bytes");
}

TEST_F(FileUtilsTest, AtomicWriteReplacesContentAndFailsCleanly) {
    const fs::path target = dir_ / "file.txt";
    ASSERT_TRUE(engine::writeFileAtomically(target.string(), "first"));
    ASSERT_TRUE(engine::writeFileAtomically(target.string(), std::string("second\0x", 8)));
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              std::string("second\0x", 8));
    EXPECT_FALSE(engine::writeFileAtomically((dir_ / "missing/file.txt").string(), "x"));
    // No temporary file is left behind.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(dir_))
        entries += entry.path().filename().string().rfind("file.txt", 0) == 0;
    EXPECT_EQ(entries, 1);
}

// Any name the file system takes is writable: the temporary file's name does not grow with the target's, so
// names of 245 to 255 bytes (which a suffix pushed past the limit) are written and leave nothing beside them.
TEST_F(FileUtilsTest, AtomicWriteTakesEveryNameTheFileSystemTakes) {
    const fs::path cache = dir_ / "cache";
    fs::create_directories(cache);
    for (std::size_t length = 245; length <= 255; ++length) {
        const std::string name = std::string(length - 4, 'n') + ".png";
        const fs::path target = cache / name;
        ASSERT_TRUE(engine::writeFileAtomically(target.string(), "picture " + std::to_string(length)))
            << length;
        std::ifstream in(target, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                  "picture " + std::to_string(length));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), 11);
}

TEST_F(FileUtilsTest, AtomicWriteHookHearsOfEachCommittedFileOnly) {
    // The browser build persists its storage from this hook; a failed write must not be reported as saved.
    std::vector<std::string> committed;
    engine::setAtomicWriteHook([&](const std::string& path) { committed.push_back(path); });
    const std::string target = (dir_ / "file.txt").string();
    EXPECT_TRUE(engine::writeFileAtomically(target, "one"));
    EXPECT_FALSE(engine::writeFileAtomically((dir_ / "missing/file.txt").string(), "x"));
    EXPECT_TRUE(engine::writeFileAtomically(target, "two"));
    engine::setAtomicWriteHook(nullptr);
    EXPECT_TRUE(engine::writeFileAtomically(target, "three"));
    EXPECT_EQ(committed, (std::vector<std::string>{target, target}));
}

// A process id that no process has: a child that has ended and been waited for.
long goneProcessId() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<long>(child);
}

TEST_F(FileUtilsTest, OnlyTemporaryFilesThatNoLiveWriterCanOwnAreRemoved) {
    // Another instance on the same folder may be writing right now: its files stay until its process is
    // gone or they are older than any write takes.
    const std::string self = std::to_string(static_cast<long>(::getpid()));
    const std::string parent = std::to_string(static_cast<long>(::getppid()));
    const std::string gone = std::to_string(goneProcessId());
    constexpr long kFresh = 5, kOld = 16 * 60;
    struct Case {
        std::string name;
        long ageSeconds;
        bool removed;
    };
    const Case cases[] = {
        {".partial." + self + ".tmp.aaaaaa", kFresh, false},   // this process, writing
        {".partial." + parent + ".tmp.bbbbbb", kFresh, false}, // another live process
        {".partial." + gone + ".tmp.cccccc", kFresh, true},    // its writer has gone
        {".partial." + self + ".tmp.dddddd", kOld, true},      // older than any write
        {".partial.tmp.Qx81za", kFresh, false},                // earlier versions: writer unknown, fresh
        {".partial.tmp.Qx81zb", kOld, true},                   // ... and old
        {"settings.json.tmp.aB3xYz", kOld, true},
        {"youtube.png.tmp.000001", kFresh, false},
        {"settings.json", kOld, false},
        {"youtube.png", kOld, false},
        {"notes.tmp.txt", kOld, false},
        {"x.tmp.abc", kOld, false},
        {".tmp.abcdef", kOld, false},
        {".partial.12x.tmp.eeeeee", kFresh, false}, // not a process id: the writer is unknown
    };
    const auto now = fs::file_time_type::clock::now();
    int removed = 0;
    for (const Case& c : cases) {
        test::writeFile(dir_ / c.name, "half");
        fs::last_write_time(dir_ / c.name, now - std::chrono::seconds(c.ageSeconds));
        removed += c.removed;
        EXPECT_EQ(engine::isTemporaryFileStale(c.name, c.ageSeconds), c.removed) << c.name;
    }
    EXPECT_EQ(engine::removeStaleTemporaryFiles(dir_.string()), removed);
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(dir_ / c.name), !c.removed) << c.name;
    EXPECT_EQ(engine::removeStaleTemporaryFiles((dir_ / "missing").string()), 0);
}

TEST_F(FileUtilsTest, AnAtomicWritesTemporaryFileNamesItsWriter) {
    // Seen from inside the write: the hook runs after the rename, so list the folder from a write that fails
    // at the rename (the target is a directory that is not empty) and leaves nothing behind.
    const fs::path target = dir_ / "blocked";
    test::writeFile(target / "inside", "x");
    std::string failure;
    EXPECT_FALSE(engine::writeFileAtomically(target.string(), "bytes", &failure));
    EXPECT_NE(failure.find("rename failed"), std::string::npos) << failure;
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".partial."), std::string::npos) << entry.path();
    // The name made for the temporary file: mkstemp's pattern after the writer's process id.
    const std::string self = std::to_string(static_cast<long>(::getpid()));
    EXPECT_FALSE(engine::isTemporaryFileStale(".partial." + self + ".tmp.XXXXXX", 0));
}

using test::ScopedEnv;

TEST(DeviceLanguageTest, ComesFromTheSetCodeElseTheLocaleElseEnglish) {
    const struct {
        const char* set;
        const char* lcAll;
        const char* lang;
        const char* expected;
    } cases[] = {
        {"", nullptr, "ko_KR.UTF-8", "ko"},
        {"", nullptr, "en_US", "en"},
        {"", nullptr, "de", "de"},
        {"", nullptr, "C", "en"},
        {"", nullptr, "POSIX", "en"},
        {"", nullptr, nullptr, "en"},
        {"", "ko_KR.UTF-8", "en_US.UTF-8", "ko"}, // LC_ALL wins
        {"KO", nullptr, "en_US.UTF-8", "ko"},     // the set code wins, in lower case
        {"fr", "ko_KR", nullptr, "fr"},
        {"not a code!", nullptr, "ko_KR", "ko"}, // a bad code is ignored
    };
    ScopedEnv noMessages("LC_MESSAGES", nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.set) + "|" + (c.lcAll ? c.lcAll : "-") + "|" + (c.lang ? c.lang : "-"));
        ScopedEnv lcAll("LC_ALL", c.lcAll);
        ScopedEnv lang("LANG", c.lang);
        engine::setDeviceLanguage(c.set);
        EXPECT_EQ(engine::deviceLanguage(), c.expected);
    }
    engine::setDeviceLanguage("");
}

} // namespace
