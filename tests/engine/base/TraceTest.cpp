/*
 * Checks the lines that the shared trace emits: their JSON text, the rounding of their time, and
 * their way to listeners and to a file. The fixture installs a clock that returns `now` and a
 * listener that collects lines, so a test sets the time, emits an event and compares the collected
 * text.
 */
#include "engine/base/Trace.hpp"
#include "engine/base/Log.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Trace::shared().setClock([this] { return now; });
        id = engine::Trace::shared().addListener([this](const std::string& line) { lines.push_back(line); });
    }
    // The clock and the listener capture this fixture, and the shared trace outlives it; left in
    // place, they would reach into a destroyed object on a later event.
    void TearDown() override {
        engine::Trace::shared().removeListener(id);
        engine::Trace::shared().close();
        engine::Trace::shared().setClock(nullptr);
    }
    double now = 0;
    int id = 0;
    std::vector<std::string> lines;
};

// The time 1.23456 comes out as 1.235 and the volume 1.0 as 1. The raw field goes in unquoted,
// while the quotes in the file name are escaped.
TEST_F(TraceTest, LineHasTimeEventThenFieldsInOrder) {
    now = 1.23456;
    engine::trace(engine::TraceEvent("sound")
                      .str("op", "play")
                      .str("file", "sound/a \"b\".mp3")
                      .boolean("loop", false)
                      .num("volume", 1.0)
                      .integer("id", 7)
                      .null("arg")
                      .raw("tree", "{\"k\":1}"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], R"({"t":1.235,"ev":"sound","op":"play","file":"sound/a \"b\".mp3","loop":false,)"
                        R"("volume":1,"id":7,"arg":null,"tree":{"k":1}})");
}

TEST_F(TraceTest, TimeIsRoundedToMilliseconds) {
    // 0.0004 s drops to 0, 0.0005 s rounds up to one millisecond, and 59.9999 s carries over to
    // 60.
    const std::pair<double, const char*> cases[] = {{0, "0"},          {2, "2"},       {0.0004, "0"},
                                                    {0.0005, "0.001"}, {10.1, "10.1"}, {59.9999, "60"}};
    for (const auto& [t, text] : cases) {
        now = t;
        lines.clear();
        engine::trace(engine::TraceEvent("flush"));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], std::string(R"({"t":)") + text + R"(,"ev":"flush"})") << "t " << t;
    }
}

TEST_F(TraceTest, LogWithinTheBoundIsTracedWhole) {
    std::string longText(2000, 'x');
    engine::log("%s [%d] %s", "Menu", 3, longText.c_str());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], R"({"t":0,"ev":"log","text":"Menu [3] )" + longText + "\"}");
}

TEST_F(TraceTest, FileHoldsEveryLineWithoutClosing) {
    // The process id keeps test processes running at the same time from sharing one file.
    auto path =
        std::filesystem::temp_directory_path() / ("trace-test-" + std::to_string(::getpid()) + ".jsonl");
    ASSERT_TRUE(engine::Trace::shared().open(path.string()));
    engine::trace(engine::TraceEvent("flush"));
    engine::trace(engine::TraceEvent("exit").integer("status", 0));
    // Read while the file is still open: a killed process would leave exactly this.
    std::ifstream in(path);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, R"({"t":0,"ev":"flush"})");
    EXPECT_EQ(second, R"({"t":0,"ev":"exit","status":0})");
    engine::Trace::shared().close();
    std::filesystem::remove(path);
    EXPECT_FALSE(engine::Trace::shared().open("/nonexistent-dir/trace.jsonl"));
}

TEST_F(TraceTest, ListenerMayRemoveItselfWhileCalled) {
    int calls = 0;
    int self = 0;
    // `self` gets its value only after addListener returns; the capture by reference lets the
    // handler see it.
    self = engine::Trace::shared().addListener([&](const std::string&) {
        ++calls;
        engine::Trace::shared().removeListener(self);
    });
    engine::trace(engine::TraceEvent("flush"));
    engine::trace(engine::TraceEvent("flush"));
    EXPECT_EQ(calls, 1);
    // The fixture's listener gets both events, so a removal during delivery doesn't disturb the
    // others.
    EXPECT_EQ(lines.size(), 2u);
}

} // namespace
