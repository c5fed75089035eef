/*
 * Checks what a gate in front of an audio backend lets through before and after an unlock
 * predicate turns true. Each test makes its calls while `unlocked` is false, flips the flag and
 * runs `update`, then compares the log that the recording backend keeps. Sounds that play once are
 * dropped for good, while loops and music come out in the state the game last put them in.
 */
#include "engine/audio/UnlockGatedAudio.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// Records what reaches the sound system behind the gate.
class RecordingBackend : public AudioBackend {
public:
    // Not owned: the vector lives in the Gate, so a test can read the log although the backend
    // itself is handed over to the gate.
    std::vector<std::string>* calls;
    bool musicPlaying = false;

    explicit RecordingBackend(std::vector<std::string>* log) : calls(log) {}
    // The volume stays out of the text, so these tests do not pin it. A looping call adds " loop",
    // as in "play 1 menu_loop.mp3 loop".
    bool play(int id, const std::string& path, bool loop, float) override {
        calls->push_back("play " + std::to_string(id) + " " + path + (loop ? " loop" : ""));
        return true;
    }
    void stop(int id) override { calls->push_back("stop " + std::to_string(id)); }
    void pause(int id) override { calls->push_back("pause " + std::to_string(id)); }
    // The empty overrides leave no entry, so a call that lands in one of them goes unnoticed when
    // the logs are compared.
    void resume(int) override {}
    // A fixed answer: a PLAYING or PAUSED that a test reads must come from the gate's own
    // bookkeeping.
    AudioState state(int) const override { return AudioState::ERROR; }
    void pauseAll() override {}
    void resumeAll() override {}
    void stopAll() override {}
    bool playMusic(const std::string& path, bool loop) override {
        calls->push_back("music " + path + (loop ? " loop" : ""));
        musicPlaying = true;
        return true;
    }
    void pauseMusic() override {
        calls->push_back("pause music");
        musicPlaying = false;
    }
    // Leaves `musicPlaying` as it is; the case that pauses and resumes expects one plain start and
    // no resume to arrive.
    void resumeMusic() override { calls->push_back("resume music"); }
    void stopMusic() override {
        calls->push_back("stop music");
        musicPlaying = false;
    }
    void setMusicVolume(float) override {}
    bool isMusicPlaying() const override { return musicPlaying; }
    void update(float) override {}
    const char* name() const override { return "recording"; }
};

// `calls` and `unlocked` are declared before `audio` because its initialiser takes the address of
// one and reads the other through `this`. For the same reason a Gate has to stay where it was
// built.
struct Gate {
    std::vector<std::string> calls;
    bool unlocked = false;
    UnlockGatedAudio audio{std::make_unique<RecordingBackend>(&calls), [this] { return unlocked; }};
};

} // namespace

TEST(UnlockGatedAudio, SoundsBeforeTheUnlockAreDroppedAndNeverComeOutLater) {
    Gate gate;
    // A dropped sound still reports success, so the game does not see a failure for being early.
    EXPECT_TRUE(gate.audio.play(0, "jingle.mp3", false, 1.0f));
    EXPECT_TRUE(gate.audio.play(1, "title.mp3", false, 1.0f));
    EXPECT_EQ(gate.audio.state(0), AudioState::ERROR); // already over for the game
    gate.audio.update(0.1f);
    gate.unlocked = true;
    gate.audio.update(0.1f);
    EXPECT_TRUE(gate.calls.empty());
    // With the gate open, a play reaches the backend at once, without another `update`.
    gate.audio.play(2, "tap.mp3", false, 1.0f);
    EXPECT_EQ(gate.calls, std::vector<std::string>{"play 2 tap.mp3"});
}

TEST(UnlockGatedAudio, LoopsMeantToPlayStartAtTheUnlockUnderTheirIds) {
    Gate gate;
    gate.audio.play(0, "jingle.mp3", false, 1.0f);
    gate.audio.play(1, "menu_loop.mp3", true, 0.5f);
    gate.audio.play(2, "stopped_loop.mp3", true, 1.0f);
    gate.audio.play(3, "paused_loop.mp3", true, 1.0f);
    gate.audio.stop(2);
    gate.audio.pause(3);
    EXPECT_EQ(gate.audio.state(1), AudioState::PLAYING);
    EXPECT_EQ(gate.audio.state(2), AudioState::ERROR);
    EXPECT_EQ(gate.audio.state(3), AudioState::PAUSED);
    gate.unlocked = true;
    gate.audio.update(0.1f);
    // The loops come out in id order. The stopped one is missing, and the paused one is started
    // and then paused, so that the backend has a sound under id 3 to resume later.
    EXPECT_EQ(gate.calls, (std::vector<std::string>{"play 1 menu_loop.mp3 loop",
                                                    "play 3 paused_loop.mp3 loop", "pause 3"}));
    gate.audio.stop(1); // reaches the sound that now plays
    EXPECT_EQ(gate.calls.back(), "stop 1");
}

TEST(UnlockGatedAudio, MusicMeantToPlayStartsAtTheUnlockFromItsStart) {
    struct Case {
        const char* name;
        std::function<void(UnlockGatedAudio&)> whileLocked;
        std::vector<std::string> atUnlock;
        bool playing;
    };
    // Each row gives the calls made while locked, the whole backend log expected after the unlock,
    // and whether music counts as playing.
    const std::vector<Case> cases = {
        {"the last track started",
         [](UnlockGatedAudio& a) {
             a.playMusic("intro.mp3", false);
             a.playMusic("menu.mp3", true);
         },
         {"music menu.mp3 loop"},
         true},
        {"stopped meanwhile",
         [](UnlockGatedAudio& a) {
             // The stop cancels the remembered track, so the log holds no start; the stop itself
             // still gets through.
             a.playMusic("menu.mp3", true);
             a.stopMusic();
         },
         {"stop music"},
         false},
        {"paused meanwhile",
         [](UnlockGatedAudio& a) {
             a.playMusic("menu.mp3", true);
             a.pauseMusic();
         },
         {"music menu.mp3 loop", "pause music"},
         false},
        {"paused and resumed",
         [](UnlockGatedAudio& a) {
             a.playMusic("menu.mp3", true);
             a.pauseMusic();
             a.resumeMusic();
         },
         {"music menu.mp3 loop"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gate gate;
        c.whileLocked(gate.audio);
        gate.audio.update(0.1f);
        // The answer has to be the same before and after the unlock, so the game cannot tell that
        // nothing was audible yet.
        EXPECT_EQ(gate.audio.isMusicPlaying(), c.playing);
        gate.unlocked = true;
        gate.audio.update(0.1f);
        EXPECT_EQ(gate.calls, c.atUnlock);
        EXPECT_EQ(gate.audio.isMusicPlaying(), c.playing);
        gate.audio.update(0.1f);
        EXPECT_EQ(gate.calls, c.atUnlock); // once only
    }
}
