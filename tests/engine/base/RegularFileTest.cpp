/*
 * Checks how a path is read into memory under a size limit, and what is reported when something
 * other than a regular file stands there. Each test gets a new temporary directory from the
 * fixture, which is removed with its content afterwards. The table test builds one thing at a
 * time, reads it and compares the status and then either the bytes or the reason. The others cover
 * a file under /proc, missing read permission and the naming of non-file kinds.
 */
#include "engine/base/RegularFile.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using engine::FileRead;
using engine::readRegularFile;

namespace {

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array;
        // dir_ takes the name only after the call has filled it in.
        char pattern[] = "/tmp/habit-regular-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

// Every kind of thing that can stand at a path: only regular files are read, nothing blocks, nothing throws.
TEST_F(RegularFileTest, ReadsOnlyRegularFilesWithinTheLimit) {
    const struct Case {
        const char* name;
        std::function<std::string(const fs::path&)> make; // makes the thing, returns the path to read
        std::size_t limit;
        FileRead::Status status;
        const char* bytesOrReason; // the bytes when OK, else the reason
    } cases[] = {
        {"missing", [](const fs::path& d) { return (d / "none").string(); }, 100, FileRead::Status::MISSING,
         "does not exist"},
        {"below a file",
         [](const fs::path& d) {
             // The path runs through a regular file as if it were a directory. The system reports
             // that with a different error than an absent name, yet both count as missing.
             test::writeFile((d / "f").string(), "x");
             return (d / "f" / "below").string();
         },
         100, FileRead::Status::MISSING, "does not exist"},
        {"empty",
         [](const fs::path& d) {
             test::writeFile((d / "empty").string(), "");
             return (d / "empty").string();
         },
         100, FileRead::Status::OK, ""},
        {"regular",
         [](const fs::path& d) {
             test::writeFile((d / "r").string(), "hello");
             return (d / "r").string();
         },
         100, FileRead::Status::OK, "hello"},
        {"exactly at the limit",
         [](const fs::path& d) {
             test::writeFile((d / "r").string(), "hello");
             return (d / "r").string();
         },
         5, FileRead::Status::OK, "hello"},
        {"one byte beyond the limit",
         [](const fs::path& d) {
             test::writeFile((d / "r").string(), "hello!");
             return (d / "r").string();
         },
         5, FileRead::Status::TOO_LARGE, "is larger than 5 bytes"},
        {"directory", [](const fs::path& d) { return d.string(); }, 100, FileRead::Status::NOT_A_FILE,
         "is a directory, not a file"},
        {"FIFO without a writer",
         [](const fs::path& d) {
             // Opening a FIFO for reading normally waits for a writer, and none comes here, so a
             // blocking open would hang the test.
             const std::string fifo = (d / "fifo").string();
             EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             return fifo;
         },
         100, FileRead::Status::NOT_A_FILE, "is a FIFO, not a file"},
        {"symbolic link to a FIFO",
         [](const fs::path& d) {
             const std::string fifo = (d / "fifo").string();
             EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             // The reason expected is the one for the link's target, so links are followed before
             // the kind is judged.
             fs::create_symlink(fifo, d / "link");
             return (d / "link").string();
         },
         100, FileRead::Status::NOT_A_FILE, "is a FIFO, not a file"},
        {"device", [](const fs::path&) { return std::string("/dev/null"); }, 100,
         FileRead::Status::NOT_A_FILE, "is a device, not a file"},
        // A regular file whose read fails (no memory is mapped at offset 0), even for root.
        {"read error", [](const fs::path&) { return std::string("/proc/self/mem"); }, 100,
         FileRead::Status::UNREADABLE, "cannot be read: Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases reuse the names r and fifo, and mkfifo fails on a name that exists, so every case
        // starts with an empty directory.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const FileRead read = readRegularFile(c.make(dir_), c.limit);
        EXPECT_EQ(read.status, c.status);
        if (read.ok()) {
            EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), c.bytesOrReason);
        } else {
            // A failed read hands over no partial content: `hello!` read with a limit of 5 yields
            // no bytes at all, not its first five.
            EXPECT_TRUE(read.bytes.empty());
            EXPECT_EQ(read.reason(), c.bytesOrReason);
        }
    }
}

TEST_F(RegularFileTest, FilesThatReportNoSizeAreReadToTheirEnd) {
    // Files of /proc say they are empty; their text is there all the same.
    const FileRead statm = readRegularFile("/proc/self/statm", 4096);
    ASSERT_TRUE(statm.ok()) << statm.reason();
    EXPECT_FALSE(statm.bytes.empty());
    // The limit has to be applied to the bytes really read, since a reported size of 0 would pass
    // under it.
    EXPECT_EQ(readRegularFile("/proc/self/statm", 2).status, FileRead::Status::TOO_LARGE);
}

TEST_F(RegularFileTest, AFileWithoutReadPermissionIsUnreadable) {
    const std::string path = (dir_ / "locked").string();
    test::writeFile(path, "secret");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    if (::access(path.c_str(), R_OK) == 0)
        GTEST_SKIP() << "this user reads files without read permission (root)";
    const FileRead read = readRegularFile(path, 100);
    EXPECT_EQ(read.status, FileRead::Status::UNREADABLE);
    // Besides the status, the errno value of the refusal is kept in the result.
    EXPECT_EQ(read.error, EACCES);
}

TEST_F(RegularFileTest, NonFileKindNamesWhatStandsInAFilesPlace) {
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, dir_ / "link");
    test::writeFile((dir_ / "file").string(), "x");
    EXPECT_EQ(engine::nonFileKind(dir_.string()), "a directory");
    EXPECT_EQ(engine::nonFileKind(fifo), "a FIFO");
    EXPECT_EQ(engine::nonFileKind((dir_ / "link").string()), "a FIFO");
    // An empty answer stands both for a regular file and for a path with nothing at it, so it
    // doesn't prove that a file exists.
    EXPECT_EQ(engine::nonFileKind((dir_ / "file").string()), "");
    EXPECT_EQ(engine::nonFileKind((dir_ / "none").string()), "");
}

} // namespace
