#include "engine/assets/FileUtils.hpp"
#include "support/Files.hpp"
#include "support/ScopedEnv.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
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

TEST_F(FileUtilsTest, TemporaryFilesOfInterruptedWritesAreRemovedAndNothingElse) {
    const char* stale[] = {"settings.json.tmp.aB3xYz", "youtube.png.tmp.000001", ".partial.tmp.Qx81za"};
    const char* kept[] = {"settings.json", "youtube.png", "notes.tmp.txt", "x.tmp.abc", ".tmp.abcdef"};
    for (const char* name : stale)
        test::writeFile(dir_ / name, "half");
    for (const char* name : kept)
        test::writeFile(dir_ / name, "keep");
    EXPECT_EQ(engine::removeStaleTemporaryFiles(dir_.string()), 3);
    for (const char* name : stale)
        EXPECT_FALSE(fs::exists(dir_ / name)) << name;
    for (const char* name : kept)
        EXPECT_TRUE(fs::exists(dir_ / name)) << name;
    EXPECT_EQ(engine::removeStaleTemporaryFiles((dir_ / "missing").string()), 0);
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
