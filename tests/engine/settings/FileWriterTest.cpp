// The file writer: deferred jobs keep their order and their contents, a file reads as it will be while its
// write is on its way, outcomes arrive on the main thread at dispatch, and a flush that fails is retried.
#include "engine/assets/FileWriter.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/base/Trace.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using engine::FileWriter;

namespace {

class FileWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/habit-writer-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        listener_ =
            engine::Trace::shared().addListener([this](const std::string& line) { lines_.push_back(line); });
    }
    void TearDown() override {
        FileWriter::shared().setDeferred(false);
        engine::Settings::shared().clear();
        engine::Trace::shared().removeListener(listener_);
        fs::remove_all(dir_);
    }
    int count(const std::string& needle) const {
        int n = 0;
        for (const std::string& line : lines_)
            n += line.find(needle) != std::string::npos;
        return n;
    }

    fs::path dir_;
    std::vector<std::string> lines_;
    int listener_ = 0;
};

TEST_F(FileWriterTest, DeferredJobsCompleteInOrderAndReadAsTheyWillBeMeanwhile) {
    FileWriter& writer = FileWriter::shared();
    writer.setDeferred(true);
    const std::string a = (dir_ / "a.png").string();
    const std::string b = (dir_ / "b.png").string();
    std::vector<std::string> outcomes;
    auto note = [&](const char* what) {
        return [&, what](bool ok) { outcomes.push_back(std::string(what) + (ok ? "+" : "-")); };
    };
    writer.write(a, "first a", note("a1"));
    writer.write(b, "b", note("b"));
    writer.write(a, "second a", note("a2"));
    writer.write((dir_ / "missing/c.png").string(), "c", note("c"));
    writer.remove(b, note("rm b"));
    // Until the disk has them, readers through the file utilities see the coming contents.
    EXPECT_EQ(engine::FileUtils::shared().getStringFromFile(a), "second a");
    EXPECT_TRUE(engine::FileUtils::shared().fullPathForFilename(b).empty()) << "its removal is on its way";
    EXPECT_TRUE(outcomes.empty()) << "outcomes come only at dispatch";
    writer.waitAndDispatch();
    // "a1" may have been folded into "a2" or written before it; either way both are told, in the order asked,
    // a1 no later than b's.
    ASSERT_EQ(outcomes.size(), 5u);
    const auto at = [&](const std::string& o) {
        return std::find(outcomes.begin(), outcomes.end(), o) - outcomes.begin();
    };
    EXPECT_LT(at("a1+"), at("a2+"));
    EXPECT_LT(at("b+"), at("rm b+"));
    EXPECT_LT(at("a2+"), at("c-"));
    EXPECT_LT(at("c-"), at("rm b+"));
    EXPECT_EQ(test::readFile(a), "second a");
    EXPECT_FALSE(fs::exists(b));
    EXPECT_EQ(count("writeFileAtomically: cannot create a temporary file beside"), 1) << "logged at dispatch";
    EXPECT_FALSE(writer.busy());
}

TEST_F(FileWriterTest, RemovalTouchesOnlyRegularFiles) {
    FileWriter& writer = FileWriter::shared();
    const fs::path folder = dir_ / "folder.png";
    test::writeFile(folder / "inside", "x");
    bool folderRemoved = true, absentRemoved = false;
    writer.remove(folder.string(), [&](bool ok) { folderRemoved = ok; });
    writer.remove((dir_ / "absent.png").string(), [&](bool ok) { absentRemoved = ok; });
    EXPECT_FALSE(folderRemoved);
    EXPECT_TRUE(fs::exists(folder / "inside"));
    EXPECT_TRUE(absentRemoved) << "a file that is not there is as good as removed";
}

TEST_F(FileWriterTest, AFlushThatFailsIsLoggedAndRetriedUntilItSucceeds) {
    // The settings file's folder is missing: every write fails until it is made.
    engine::Settings& settings = engine::Settings::shared();
    const fs::path folder = dir_ / "later";
    settings.load((folder / "settings.json").string());
    FileWriter::shared().setDeferred(true);
    settings.setIntegerForKey("gen", 7);
    EXPECT_TRUE(settings.flush()) << "handed over";
    FileWriter::shared().waitAndDispatch();
    EXPECT_EQ(count(R"("ev":"flush","ok":false)"), 1);
    EXPECT_EQ(count("is not saved; trying again in 1 s"), 1);
    EXPECT_TRUE(settings.isRetryWanted());
    // Retries 1 s after the failure, then 2 s, then 4 s, on the clock the frame loop passes in (the first
    // call after a failure starts the wait).
    struct Step {
        double now;
        int flushes;
    };
    const Step steps[] = {{10.0, 1}, {10.9, 1}, {11.0, 2}, {11.5, 2},
                          {13.4, 2}, {13.5, 3}, {14.0, 3}, {17.9, 3}};
    for (const Step& step : steps) {
        settings.retryIfDue(step.now);
        FileWriter::shared().waitAndDispatch();
        EXPECT_EQ(count(R"("ev":"flush")"), step.flushes) << "at " << step.now;
    }
    fs::create_directories(folder);
    settings.retryIfDue(18.0);
    FileWriter::shared().waitAndDispatch();
    EXPECT_EQ(count(R"("ev":"flush","ok":true)"), 1);
    EXPECT_FALSE(settings.isRetryWanted());
    engine::Settings reread;
    reread.load((folder / "settings.json").string());
    EXPECT_EQ(reread.getIntegerForKey("gen"), 7) << "the change was not lost";
}

} // namespace
