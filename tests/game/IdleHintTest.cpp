// Idle hints, step by step, in the real game scene: after 7 s without a touch the step's line is heard
// again and a hand shows what to touch; then after 12 s and 18 s more, and then the step stays quiet. A
// touch removes the hand at once; the pause box and the ending's exit question hold the hints back; with
// "idle_hints" false nothing of it happens.
#include "GameFixture.hpp"

#include "engine/assets/Settings.hpp"
#include "engine/scene/Sprite.hpp"

#include <functional>
#include <string>

using namespace engine;

namespace {

class IdleHintTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        Settings::shared().setIntegerForKey("isDabbinHabit", 1);
        if (!hintsOn())
            Settings::shared().setBoolForKey("idle_hints", false);
        startScene();
    }
    virtual bool hintsOn() const { return true; }

    // Runs frames until `done` holds (at most `seconds`); returns the frames it took, or -1.
    int framesUntil(const std::function<bool()>& done, double seconds) {
        for (int frames = 0; frames <= seconds * 60; ++frames) {
            if (done())
                return frames;
            step();
        }
        return -1;
    }
    int hintLines(const std::string& name) const { return countLog("IdleHint: " + name + ", hint "); }
    // The world point of the shown hint's pulse ring (what to touch, or where the gesture starts).
    static Vec2 ringPoint(Node* owner) {
        Node* hint = owner->getChildByName(IdleHint::kNodeName);
        if (!hint || hint->getChildrenCount() == 0)
            return Vec2(-1, -1);
        return hint->convertToWorldSpace(hint->getChildren()[0]->getPosition());
    }
    // The three wake-up taps, without waiting for the slide that follows.
    void wakeUp() {
        for (int i = 0; i < 3; ++i) {
            advance(0.15);
            tap(introPoint().x, introPoint().y);
            waitWhileCharacterBusy();
        }
    }
    // A whole stage, from its start to its last card.
    void playStage() {
        wake();
        brushToFull();
        advance(2.5);
        rinse();
    }
    // From the last card of the first stage to the second stage waiting for its wake-up taps.
    void untilSecondStageWaits() {
        ASSERT_GE(framesUntil([&] { return game->stageIndex == 1 && stage()->idleHint.isArmed(); }, 10), 0);
    }

    static constexpr int kFirstWait = 7 * 60, kSecondWait = 12 * 60, kThirdWait = 18 * 60, kShown = 5 * 60;
};

// Every step that waits for the child: the hint comes after 7 s, then 12 s and 18 s after the one before,
// stays 5 s, says the step's line and points at what to touch; then nothing more.
TEST_F(IdleHintTest, EveryWaitingStepHintsThreeTimesAtGrowingIntervalsThenStaysQuiet) {
    struct Case {
        std::string name, line;
        std::function<void()> reach; // from where the case before stopped to just before the step waits
        std::function<Node*()> owner;
        std::function<Vec2()> target;
    };
    auto sceneOwner = [this] { return static_cast<Node*>(game); };
    auto stageOwner = [this] { return static_cast<Node*>(stage()); };
    const Case cases[] = {
        {"opening", "game5_0_en/narr_op.mp3", [] {}, sceneOwner, [] { return Vec2(512, 307); }},
        {"wake", "game5_0_en/narr_01.mp3", [this] { tap(512, 307); }, stageOwner,
         [this] { return introPoint(); }},
        {"brush", "game5_0_en/narr_02.mp3", [this] { wakeUp(); }, stageOwner,
         [this] {
             BrushTeethLayer* s = stage();
             return s->brushLayer->convertToWorldSpace(s->brush->getPosition() +
                                                       Vec2(-s->brush->getContentSize().width * 0.3f, 0));
         }},
        {"cup", "game5_0_en/narr_03.mp3", [this] { brushToFull(); }, stageOwner,
         [this] {
             BrushTeethLayer* s = stage();
             return s->brushLayer->convertToWorldSpace(s->cup->getPosition() +
                                                       Vec2(0, s->cup->getContentSize().height * 0.5f));
         }},
        {"ending", "game5_0_en/narr_hint_ed.mp3",
         [this] {
             rinse();
             untilSecondStageWaits();
             playStage();
         },
         sceneOwner, [] { return Vec2(512, 357); }},
    };
    // One round, step after step: each case goes on from where the one before it stopped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.reach();
        ASSERT_FALSE(HasFatalFailure());
        IdleHint* hint = nullptr;
        ASSERT_GE(framesUntil(
                      [&] {
                          auto* owner = dynamic_cast<GameScene*>(c.owner());
                          auto* layer = dynamic_cast<BrushTeethLayer*>(c.owner());
                          hint = owner ? &owner->idleHint : layer ? &layer->idleHint : nullptr;
                          return hint && hint->isArmed();
                      },
                      10),
                  0)
            << "the step never waited";
        // 7 s after the step began to wait (give or take the frame it began in): the first hint, with the
        // line and the hand on the target.
        step(kFirstWait - 2);
        EXPECT_EQ(hintLines(c.name), 0);
        const int heard = plays(c.line);
        EXPECT_NEAR(kFirstWait - 2 + framesUntil([&] { return hintLines(c.name) == 1; }, 1), kFirstWait, 1);
        EXPECT_EQ(plays(c.line), heard + 1);
        ASSERT_TRUE(hint->isShowing());
        EXPECT_NEAR(ringPoint(c.owner()).x, c.target().x, 1);
        EXPECT_NEAR(ringPoint(c.owner()).y, c.target().y, 1);
        // It leaves by itself after 5 s.
        EXPECT_EQ(framesUntil([&] { return !hint->isShowing(); }, 10), kShown);
        // The second 12 s after the first, the third 18 s after that.
        EXPECT_EQ(framesUntil([&] { return hintLines(c.name) == 2; }, 30), kSecondWait - kShown);
        EXPECT_EQ(framesUntil([&] { return hintLines(c.name) == 3; }, 30), kThirdWait);
        EXPECT_EQ(plays(c.line), heard + 3);
        // Then the step stays quiet.
        advance(40);
        EXPECT_EQ(hintLines(c.name), 3);
        EXPECT_FALSE(hint->isShowing());
        EXPECT_EQ(plays(c.line), heard + 3);
    }
}

TEST_F(IdleHintTest, ATouchRemovesTheHandAtOnceAndTheWaitStartsAgainWhenTheFingerIsLifted) {
    playToFirstStage();
    IdleHint& hint = stage()->idleHint;
    ASSERT_GE(framesUntil([&] { return hintLines("wake") == 1; }, 10), 0);
    ASSERT_TRUE(hint.isShowing());
    // A finger down beside the character: the hand goes in the same instant.
    touch(TouchPhase::BEGAN, 100, 100);
    EXPECT_FALSE(hint.isShowing());
    EXPECT_EQ(countLog("IdleHint: wake, the hint is removed by a touch"), 1);
    // While the finger stays down no hint comes; the next one comes 12 s after it is lifted.
    advance(30);
    EXPECT_EQ(hintLines("wake"), 1);
    touch(TouchPhase::ENDED, 100, 100);
    EXPECT_NEAR(framesUntil([&] { return hintLines("wake") == 2; }, 20), kSecondWait, 1);

    // A child who acts within the wait never sees a hint: the three taps wake the character, and the tap
    // on the shown hand removes it.
    wake();
    EXPECT_EQ(hintLines("wake"), 2);
    EXPECT_FALSE(hint.isShowing());
    EXPECT_EQ(stage()->step, BrushTeethLayer::Step::Brush);
}

TEST_F(IdleHintTest, ThePauseBoxAndTheExitQuestionHoldTheHintsBack) {
    IdleHint& hint = game->idleHint;
    ASSERT_GE(framesUntil([&] { return hint.isArmed(); }, 5), 0);
    advance(3);
    backKey(); // the pause box: the clock of the game stands still
    advance(30);
    EXPECT_EQ(hintLines("opening"), 0);
    backKey(); // "no"
    const int frames = framesUntil([&] { return hintLines("opening") == 1; }, 10);
    EXPECT_GE(frames, 4 * 60 - 30);
    EXPECT_LE(frames, 4 * 60 + 30);

    // The ending's exit question does not stop the clock, but no hint talks over it.
    tap(512, 307);
    advance(1.25);
    playStage();
    untilSecondStageWaits();
    playStage();
    ASSERT_GE(framesUntil([&] { return hint.isArmed(); }, 10), 0);
    ASSERT_TRUE(game->isEnding);
    backKey();
    ASSERT_TRUE(game->isExitAsked);
    advance(40);
    EXPECT_EQ(hintLines("ending"), 0);
    backKey(); // "no"
    EXPECT_GE(framesUntil([&] { return hintLines("ending") == 1; }, 10), 0);
}

class IdleHintOffTest : public IdleHintTest {
protected:
    bool hintsOn() const override { return false; }
};

TEST_F(IdleHintOffTest, NothingIsScheduledHeardOrShown) {
    // A child who waits 40 s in every step of a round.
    std::function<bool(Node*)> anyHint = [&](Node* node) {
        if (node->getName() == IdleHint::kNodeName)
            return true;
        for (Node* child : node->getChildren())
            if (anyHint(child))
                return true;
        return false;
    };
    bool seen = false;
    auto idle = [&] {
        for (int i = 0; i < 40 * 60; ++i) {
            step();
            seen = seen || anyHint(game);
        }
    };
    idle();
    tap(512, 307);
    advance(1.25);
    for (int stageNumber = 0; stageNumber < 2; ++stageNumber) {
        idle();
        wakeUp();
        advance(2.5);
        idle();
        brushToFull();
        advance(2.5);
        idle();
        rinse();
        EXPECT_FALSE(stage()->idleHint.isArmed());
        advance(7.5);
    }
    ASSERT_TRUE(game->isEnding);
    idle();
    EXPECT_FALSE(seen);
    EXPECT_EQ(countLog("IdleHint"), 0);
    EXPECT_FALSE(game->idleHint.isArmed());
    EXPECT_EQ(plays("game5_0_en/narr_op.mp3"), 1);
    for (const char* line : {"game5_0_en/narr_01.mp3", "game5_0_en/narr_02.mp3", "game5_0_en/narr_03.mp3"})
        EXPECT_EQ(plays(line), 2) << line;
    EXPECT_EQ(plays("game5_0_en/narr_hint_ed.mp3"), 0);
}

} // namespace
