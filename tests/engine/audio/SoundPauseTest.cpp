// Overlapping pauses of all sound: each hold pauses, only the last release resumes, and the starts asked for
// meanwhile wait for that release.
#include "engine/audio/SoundPause.hpp"
#include "engine/audio/AudioEngine.hpp"

#include "support/TraceLines.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace engine {
namespace {

using Reason = SoundPause::Reason;

// "ev op" of every audio trace line, and "play FILE" for the starts.
std::vector<std::string> audioOps(const std::vector<std::string>& lines) {
    // The lines are read in three passes, so the result is grouped as sound, effects, music. Time
    // order holds only within a group: "sound play a.mp3" comes before "effects resumeAll"
    // whichever was traced first.
    std::vector<std::string> ops;
    for (const auto& doc : test::parsedEvents(lines, "sound"))
        ops.push_back(std::string("sound ") + doc["op"].GetString() +
                      (doc.HasMember("file") ? std::string(" ") + doc["file"].GetString() : ""));
    for (const auto& doc : test::parsedEvents(lines, "effects"))
        ops.push_back(std::string("effects ") + doc["op"].GetString());
    for (const auto& doc : test::parsedEvents(lines, "music"))
        ops.push_back(std::string("music ") + doc["op"].GetString());
    return ops;
}

void playLater(const char* file) {
    // The lambda keeps only the pointer and may run much later, so `file` must outlive the wait,
    // as string literals do. The play is traced even when the file is missing.
    SoundPause::startWhenFree([file] { AudioEngine::play2d(file); });
}

// Each case runs its steps and compares what was traced apart from the pauses.
TEST(SoundPause, OnlyTheLastReleaseResumesAndThenStartsWhatWaited) {
    struct Case {
        const char* name;
        std::function<void()> steps;
        std::vector<std::string> resumedAndStarted; // the ops after the holds, in trace order by kind
    };
    const Case cases[] = {
        {"one reason",
         [] {
             SoundPause::hold(Reason::BACKGROUND);
             playLater("a.mp3");
             SoundPause::release(Reason::BACKGROUND);
         },
         {"sound resumeAll", "sound play a.mp3", "effects resumeAll", "music resume"}},
        {"the other reason still holds",
         [] {
             // Two reasons overlap, and releasing one returns false: nothing resumes and a.mp3
             // goes on waiting, hence the empty list.
             SoundPause::hold(Reason::GAME);
             SoundPause::hold(Reason::BACKGROUND);
             playLater("a.mp3");
             EXPECT_FALSE(SoundPause::release(Reason::BACKGROUND));
         },
         {}},
        {"released in either order",
         [] {
             SoundPause::hold(Reason::GAME);
             SoundPause::hold(Reason::BACKGROUND);
             playLater("a.mp3");
             // The first release leaves the other hold in place, so b.mp3 joins a.mp3 in the
             // queue. The last release then starts them in the order they were asked for.
             SoundPause::release(Reason::GAME);
             playLater("b.mp3");
             EXPECT_TRUE(SoundPause::release(Reason::BACKGROUND));
         },
         {"sound resumeAll", "sound play a.mp3", "sound play b.mp3", "effects resumeAll", "music resume"}},
        {"dropped: nothing resumes, nothing waits",
         [] {
             SoundPause::hold(Reason::GAME);
             playLater("a.mp3");
             // Unlike release(), drop() discards the waiting a.mp3 and resumes nothing. With no
             // hold left, b.mp3 starts at once.
             SoundPause::drop(Reason::GAME);
             playLater("b.mp3");
         },
         {"sound play b.mp3"}},
        {"a start that holds again keeps the rest waiting",
         [] {
             SoundPause::hold(Reason::GAME);
             // This start takes a new hold while the queue is being run, so a.mp3 behind it must
             // not play.
             SoundPause::startWhenFree([] { SoundPause::hold(Reason::BACKGROUND); });
             playLater("a.mp3");
             SoundPause::release(Reason::GAME);
         },
         {"sound resumeAll", "effects resumeAll", "music resume"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TraceRecorder trace;
        c.steps();
        std::vector<std::string> after;
        // Leaves out the ops traced by the holds. "resume" does not contain "pause", so the
        // resumes are kept.
        for (const std::string& op : audioOps(trace.lines))
            if (op.find("pause") == std::string::npos)
                after.push_back(op);
        EXPECT_EQ(after, c.resumedAndStarted);
        // Holds outlast a case: the second one ends with GAME held, the last with BACKGROUND.
        // Dropping them clears both without starting what still waits.
        SoundPause::drop(Reason::BACKGROUND);
        SoundPause::drop(Reason::GAME);
        EXPECT_FALSE(SoundPause::isHeld());
    }
}

} // namespace
} // namespace engine
