/*
 * Plays short input scripts through a ScriptPlayer and checks which calls reach the InputSink, and
 * in which frame. The text goes through parseScript, the commands go into a player, and a loop
 * gives beforeFrame the time of each frame and a sink that writes down what it is told. Tests
 * compare the whole record, so an extra, missing or misplaced call fails too. The memory test has
 * its own loop and a sink that only counts, which keeps the recorder's strings out of the
 * measurement.
 */
#include "main/ScriptPlayer.hpp"

#include "AllocationCount.hpp"

#include "engine/base/Trace.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Phase = engine::EventDispatcher::TouchPhase;

// Records every call as one line, tagged with the frame it came in.
class RecordingSink : public InputSink {
public:
    int frame = 0;
    std::vector<std::string> calls;

    void touch(Phase phase, float x, float y, int id) override {
        // Indexed by the numeric value of the phase, so the order must follow the enum; a phase
        // added at its end would read past the array.
        static const char* names[] = {"down", "move", "up", "cancel"};
        // A stream prints 512 where std::to_string would give 512.000000; the expected lines rely
        // on the short form.
        std::ostringstream line;
        line << frame << " " << names[static_cast<int>(phase)] << " " << x << " " << y << " " << id;
        calls.push_back(line.str());
    }
    void backKey() override { add("back"); }
    void screenshot(const std::string& name) override { add("screenshot " + name); }
    void quit(int status) override { add("quit " + std::to_string(status)); }
    void background() override { add("background"); }
    void foreground() override { add("foreground"); }
    void resumeCallback() override { add("resume"); }
    void dump() override { add("dump"); }

private:
    void add(const std::string& what) { calls.push_back(std::to_string(frame) + " " + what); }
};

// Runs a script for a number of frames of 1/60 s, as the headless frame loop does.
std::vector<std::string> play(const std::string& script, int frames,
                              std::vector<std::string>* traced = nullptr) {
    ScriptParseResult parsed = parseScript(script);
    // EXPECT, not ASSERT: a fatal assertion needs a function returning void, and this one returns
    // the calls.
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    ScriptPlayer player(parsed.commands);
    RecordingSink sink;
    // The lambda keeps a pointer to the caller's vector, so the listener has to be removed before
    // play returns.
    int listener = engine::Trace::shared().addListener([traced](const std::string& line) {
        if (traced)
            traced->push_back(line);
    });
    // The sink's own field is the loop counter, which tags each record with the frame being
    // played. Dividing the frame number adds up no rounding error: frame 30 is exactly 0.5 s.
    for (sink.frame = 0; sink.frame < frames; ++sink.frame)
        player.beforeFrame(sink.frame / 60.0, sink);
    engine::Trace::shared().removeListener(listener);
    EXPECT_TRUE(player.finished());
    return sink.calls;
}

TEST(ScriptPlayer, CommandsRunInTheFirstFrameAtOrAfterTheirTime) {
    // 0.5 s is exactly frame 30; 0.51 s falls between frames 30 and 31.
    auto calls = play("0 dump\n0.5 key back\n0.51 background\n+0.49 foreground\n1 resume-callback\n"
                      "1 screenshot a\n1 quit\n",
                      70);
    std::vector<std::string> expected = {"0 dump",    "30 back",         "31 background", "60 foreground",
                                         "60 resume", "60 screenshot a", "60 quit 0"};
    EXPECT_EQ(calls, expected);
}

TEST(ScriptPlayer, TapReleasesOneFrameLater) {
    auto calls = play("0.1 tap 512 100\n", 10);
    std::vector<std::string> expected = {"6 down 512 100 0", "7 up 512 100 0"};
    EXPECT_EQ(calls, expected);
}

TEST(ScriptPlayer, DragMovesOncePerFrameByDefault) {
    // 0.05 s = 3 frames: three moves, then the release one frame after the last.
    auto calls = play("0 drag 0 0 30 60 0.05\n", 10);
    std::vector<std::string> expected = {"0 down 0 0 0", "1 move 10 20 0", "2 move 20 40 0", "3 move 30 60 0",
                                         "4 up 30 60 0"};
    EXPECT_EQ(calls, expected);
}

TEST(ScriptPlayer, DragWithStepsSpacesMovesInTime) {
    // Two moves over 0.5 s: at 0.25 s (frame 15) and 0.5 s (frame 30).
    auto calls = play("0 drag 100 100 200 100 0.5 2\n", 40);
    // The moves are 0.5 / 2 = 0.25 s apart, and the first is halfway: 100 + (200 - 100) / 2 = 150.
    std::vector<std::string> expected = {"0 down 100 100 0", "15 move 150 100 0", "30 move 200 100 0",
                                         "31 up 200 100 0"};
    EXPECT_EQ(calls, expected);
}

TEST(ScriptPlayer, ZeroLengthDragStillMovesAndReleases) {
    auto calls = play("0 drag 5 5 9 9 0\n", 5);
    std::vector<std::string> expected = {"0 down 5 5 0", "1 move 9 9 0", "2 up 9 9 0"};
    EXPECT_EQ(calls, expected);
}

// Finger 0 is never lifted, yet the player must still report that it has finished.
TEST(ScriptPlayer, FingersKeepTheirIds) {
    auto calls = play("0 down 1 1 0\n0 down 2 2 1\n+0 up 2 2 1\n", 2);
    std::vector<std::string> expected = {"0 down 1 1 0", "0 down 2 2 1", "0 up 2 2 1"};
    EXPECT_EQ(calls, expected);
}

TEST(ScriptPlayer, EachCommandIsTracedOnceWithItsLine) {
    std::vector<std::string> traced;
    play("0 tap 1 2   # press\n0.1 drag 0 0 1 1 0.05\n", 20, &traced);
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_NE(traced[0].find("\"ev\":\"input\""), std::string::npos) << traced[0];
    EXPECT_NE(traced[0].find("\"cmd\":\"tap 1 2\""), std::string::npos) << traced[0];
    EXPECT_NE(traced[1].find("\"cmd\":\"drag 0 0 1 1 0.05\""), std::string::npos) << traced[1];
}

// A drag's moves are made as they fall due: however many it has, playing it costs no memory per move.
TEST(ScriptPlayer, ADragsMovesAreNotQueuedUpFront) {
    // The calls left out here have bodies in InputSink; otherwise this struct could not be
    // instantiated.
    struct CountingSink : InputSink {
        int moves = 0;
        float lastX = 0;
        void touch(Phase phase, float x, float, int) override {
            if (phase == Phase::MOVED) {
                ++moves;
                lastX = x;
            }
        }
        void backKey() override {}
        void screenshot(const std::string&) override {}
        void quit(int) override {}
    };
    // Three frames `frameSeconds` apart: the press, then two moves, the second at x = 2.
    const struct {
        const char* line;
        double frameSeconds;
    } cases[] = {
        {"0 drag 0 0 600000 0 10000", 1 / 60.0}, // 600,000 moves, one a frame
        {"0 drag 0 0 10000 0 10000 10000", 1.0}, // 10,000 moves, one a second
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptParseResult parsed = parseScript(std::string(c.line) + "\n");
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        ScriptPlayer player(std::move(parsed.commands));
        CountingSink sink;
        // Made after parsing and after building the player, so that only the playing is measured.
        test::AllocationCount allocated;
        for (int frame = 0; frame < 3; ++frame)
            player.beforeFrame(frame * c.frameSeconds, sink);
        // Even at two floats a move, a queue of 10,000 moves would take 80,000 bytes, far over
        // this bound.
        EXPECT_LT(allocated.bytes(), 16u * 1024);
        EXPECT_EQ(sink.moves, 2);
        // 600000 over 10000 s is 60 a second, or 1 a frame; the other drag covers 10000 in 10000
        // steps, also 1 a move.
        EXPECT_FLOAT_EQ(sink.lastX, 2);
    }
}

} // namespace
