// What stands in the settings file's place at start-up: every kind loads (values or defaults, one log line
// when it cannot be read), nothing blocks, and nothing that is not the store's own file is moved or replaced.
#include "engine/assets/Settings.hpp"
#include "engine/base/Trace.hpp"
#include "support/Files.hpp"
#include "support/TraceLines.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using engine::Settings;

namespace {

const char* const kValidFile = R"({"format":1,"values":{"is_korean":{"type":"int","value":1}}})";

// What a load must make of the place.
enum class Outcome {
    VALUES,      // loads the stored value, silently
    DEFAULTS,    // nothing stored yet, silently
    DAMAGED,     // defaults, one log line, a copy of the bytes as ".bad"; the next flush writes a sound file
    MOVED_ASIDE, // defaults, one log line, the file itself moved to ".bad"; the next flush writes a sound
                 // file
    LEFT_ALONE,  // defaults, one log line; flushes fail and the place stays as it was
    READ_ERROR   // defaults, one log line; the place is a link, which the next flush replaces with a file
};

struct Place {
    const char* name;
    std::function<void(const fs::path& place)> make;
    Outcome outcome;
};

class SettingsFileKindsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/habit-settings-kinds-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        listener_ =
            engine::Trace::shared().addListener([this](const std::string& line) { lines_.push_back(line); });
    }
    void TearDown() override {
        engine::Trace::shared().removeListener(listener_);
        fs::remove_all(dir_);
    }

    // Loads the store from `place`. Should the load wait for a writer (a FIFO opened for reading blocks), a
    // writer comes after a grace period so the test ends and reports it instead of hanging; true when none
    // was needed.
    bool loadWithoutBlocking(const fs::path& place, const fs::path& fifo) {
        std::mutex mutex;
        std::condition_variable loaded;
        bool done = false;
        bool rescued = false;
        std::thread guard([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (loaded.wait_for(lock, std::chrono::seconds(20), [&] { return done; }))
                return;
            rescued = true;
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
        Settings::shared().load(place.string());
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        loaded.notify_one();
        guard.join();
        return !rescued;
    }

    int logLinesNaming(const std::string& text) const {
        int count = 0;
        for (const auto& event : test::parsedEvents(lines_, "log"))
            count += std::string(event["text"].GetString()).find(text) != std::string::npos;
        return count;
    }

    fs::path dir_;
    std::vector<std::string> lines_;
    int listener_ = 0;
};

TEST_F(SettingsFileKindsTest, EveryKindInTheSettingsPlaceLoadsAndTheNextFlushLosesNothing) {
    const std::string tooLarge =
        R"({"format":1,"values":{"is_korean":{"type":"int","value":1},"pad":{"type":"string","value":")" +
        std::string(16 * 1024 * 1024, 'x') + "\"}}}";
    const Place places[] = {
        {"missing", [](const fs::path&) {}, Outcome::DEFAULTS},
        {"empty", [](const fs::path& p) { test::writeFile(p.string(), ""); }, Outcome::DAMAGED},
        {"regular and valid", [](const fs::path& p) { test::writeFile(p.string(), kValidFile); },
         Outcome::VALUES},
        {"damaged", [](const fs::path& p) { test::writeFile(p.string(), "{\"format\":1,\"val"); },
         Outcome::DAMAGED},
        {"directory", [](const fs::path& p) { test::writeFile((p / "keep.txt").string(), "someone's file"); },
         Outcome::LEFT_ALONE},
        {"FIFO", [](const fs::path& p) { test::makeFifo(p); }, Outcome::LEFT_ALONE},
        {"symbolic link to a FIFO",
         [](const fs::path& p) {
             test::makeFifo(p.parent_path() / "fifo");
             fs::create_symlink(p.parent_path() / "fifo", p);
         },
         Outcome::LEFT_ALONE},
        // A regular file whose read fails, even for root.
        {"read error", [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); },
         Outcome::READ_ERROR},
        {"too large", [&tooLarge](const fs::path& p) { test::writeFile(p.string(), tooLarge); },
         Outcome::MOVED_ASIDE},
    };
    for (const Place& c : places) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_ / c.name;
        fs::create_directories(folder);
        const fs::path place = folder / "settings.json";
        const fs::path bad = folder / "settings.json.bad";
        c.make(place);
        const std::string kindBefore = test::kindOf(place);
        const std::string bytesBefore = kindBefore == "file" ? test::readFile(place.string()) : "";
        lines_.clear();

        EXPECT_TRUE(loadWithoutBlocking(place, folder / (kindBefore == "link" ? "fifo" : "settings.json")))
            << "the load waited for a writer";
        Settings& s = Settings::shared();
        EXPECT_EQ(s.getIntegerForKey("is_korean", -1), c.outcome == Outcome::VALUES ? 1 : -1);
        const bool silent = c.outcome == Outcome::VALUES || c.outcome == Outcome::DEFAULTS;
        EXPECT_EQ(logLinesNaming(place.string()), silent ? 0 : 1);
        if (c.outcome == Outcome::DAMAGED || c.outcome == Outcome::MOVED_ASIDE) {
            EXPECT_EQ(test::readFile(bad.string()), bytesBefore);
        } else {
            EXPECT_FALSE(fs::exists(bad));
        }
        if (c.outcome == Outcome::MOVED_ASIDE) {
            EXPECT_EQ(test::kindOf(place), "none");
        }

        s.setIntegerForKey("after", 7);
        lines_.clear();
        const bool flushed = s.flush();
        const auto flushes = test::parsedEvents(lines_, "flush");
        ASSERT_EQ(flushes.size(), 1u);
        ASSERT_TRUE(flushes[0].HasMember("ok"));
        EXPECT_EQ(flushes[0]["ok"].GetBool(), flushed);
        if (c.outcome == Outcome::LEFT_ALONE) {
            EXPECT_FALSE(flushed);
            EXPECT_EQ(logLinesNaming(place.string()), 1);
            EXPECT_EQ(test::kindOf(place), kindBefore);
            if (kindBefore == "directory") {
                EXPECT_EQ(test::readFile((place / "keep.txt").string()), "someone's file");
            }
            // The value stays for this run.
            EXPECT_EQ(s.getIntegerForKey("after", 0), 7);
        } else {
            EXPECT_TRUE(flushed);
            s.load(place.string());
            EXPECT_EQ(s.getIntegerForKey("after", 0), 7);
            EXPECT_EQ(s.getIntegerForKey("is_korean", -1), c.outcome == Outcome::VALUES ? 1 : -1);
        }
    }
}

TEST_F(SettingsFileKindsTest, AFileWithoutReadPermissionIsMovedAsideWhole) {
    const fs::path place = dir_ / "settings.json";
    test::writeFile(place.string(), kValidFile);
    ASSERT_EQ(::chmod(place.c_str(), 0), 0);
    if (::access(place.c_str(), R_OK) == 0)
        GTEST_SKIP() << "this user reads files without read permission (root)";
    Settings& s = Settings::shared();
    s.load(place.string());
    EXPECT_TRUE(s.values().empty());
    EXPECT_EQ(logLinesNaming(place.string()), 1);
    EXPECT_TRUE(fs::exists(dir_ / "settings.json.bad"));
    EXPECT_TRUE(s.flush());
}

// The flush event follows the write and tells its outcome: a listener that sees it finds the file on disk.
TEST_F(SettingsFileKindsTest, FlushIsTracedAfterTheWriteWithItsOutcome) {
    const fs::path place = dir_ / "settings.json";
    Settings& s = Settings::shared();
    s.load(place.string());
    s.setIntegerForKey("is_korean", 1);
    std::string onDiskAtFlush = "(no flush event)";
    const int probe = engine::Trace::shared().addListener([&](const std::string& line) {
        if (line.find("\"ev\":\"flush\"") != std::string::npos)
            onDiskAtFlush = test::readFile(place.string());
    });
    lines_.clear();
    EXPECT_TRUE(s.flush());
    engine::Trace::shared().removeListener(probe);
    EXPECT_NE(onDiskAtFlush.find("is_korean"), std::string::npos) << onDiskAtFlush;
    auto flushes = test::parsedEvents(lines_, "flush");
    ASSERT_EQ(flushes.size(), 1u);
    ASSERT_TRUE(flushes[0].HasMember("ok"));
    EXPECT_TRUE(flushes[0]["ok"].GetBool());

    // A flush that cannot write says so.
    s.load((dir_ / "no-such-folder" / "settings.json").string());
    lines_.clear();
    EXPECT_FALSE(s.flush());
    flushes = test::parsedEvents(lines_, "flush");
    ASSERT_EQ(flushes.size(), 1u);
    ASSERT_TRUE(flushes[0].HasMember("ok"));
    EXPECT_FALSE(flushes[0]["ok"].GetBool());
    // After the write's own log line.
    EXPECT_NE(lines_.front().find("\"ev\":\"log\""), std::string::npos);
}

} // namespace
