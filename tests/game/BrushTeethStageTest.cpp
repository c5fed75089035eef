// The brush-teeth stage played through real touches and frames inside the real game scene.
#include "GameFixture.hpp"

#include "support/DrawnPixels.hpp"

#include "engine/assets/Settings.hpp"
#include "engine/audio/AudioEngine.hpp"
#include "engine/scene/Sprite.hpp"

#include <string>

using namespace engine;

namespace {

// Star bursts on screen (the touch effect sprites lie in the scene at z-order 98).
int starBursts(Node* scene) {
    // Only direct children of the scene are looked at, so a sprite with this z-order deeper in the
    // tree is not counted.
    int count = 0;
    for (Node* child : scene->getChildren())
        if (child->getLocalZOrder() == 98)
            ++count;
    return count;
}

class BrushTeethStageTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // The choice is stored before the scene starts, and the play-through to the first stage
        // follows. The two assertions then stop a test whose stage is absent or already past
        // waking, before its body uses `stage()`.
        Settings::shared().setIntegerForKey("isDabbinHabit", 1);
        startScene();
        playToFirstStage();
        ASSERT_NE(stage(), nullptr);
        ASSERT_EQ(stage()->step, BrushTeethLayer::Step::Wake);
    }
};

TEST_F(BrushTeethStageTest, RefusesSecondFingerPauseAndBusyScene) {
    const Vec2 at = introPoint();
    // The last argument is the finger's number; the other touches here leave it out. This one
    // lands on the right spot and must be refused for its number alone.
    touch(TouchPhase::BEGAN, at.x, at.y, 1);
    touch(TouchPhase::ENDED, at.x, at.y, 1);
    // Each flag is put back before the next attempt, so every tap has a single reason to be
    // refused. The checks after the third attempt cover all of them.
    game->isBusy = true;
    tap(at.x, at.y);
    game->isBusy = false;
    game->isPaused = true;
    tap(at.x, at.y);
    game->isPaused = false;
    EXPECT_EQ(starBursts(game), 0);
    EXPECT_EQ(plays("game5_0_en/snd_paste.mp3"), 0);
    EXPECT_FALSE(stage()->isCharacterBusy);

    // The same point now works, which shows that the refusals above were not due to a tap that
    // missed the character.
    advance(0.2);
    tap(at.x, at.y);
    EXPECT_EQ(starBursts(game), 1);
    EXPECT_EQ(plays("game5_0_en/snd_paste.mp3"), 1);
    EXPECT_TRUE(stage()->isCharacterBusy);
}

TEST_F(BrushTeethStageTest, TapBoxAroundTheCharacterIsInclusive) {
    struct Case {
        float dx, dy;
        bool counts;
    };
    // The box reaches 200 points from the character on both axes. A corner at exactly 200 counts
    // on either side, while 201 on one axis is enough to miss even with the other at 0.
    const Case cases[] = {{200, 200, true}, {-200, -200, true}, {201, 0, false}, {0, -201, false}};
    for (const Case& c : cases) {
        advance(0.2);
        const Vec2 at = introPoint();
        tap(at.x + c.dx, at.y + c.dy);
        EXPECT_EQ(stage()->isCharacterBusy, c.counts) << c.dx << "," << c.dy;
        // Without this wait the next tap could be ignored because the character is still busy, and
        // the case would say nothing about the box.
        waitWhileCharacterBusy();
    }
    // Four taps were made, but only the two inside the box are counted.
    EXPECT_EQ(stage()->tapCount, 2);
}

TEST_F(BrushTeethStageTest, TapsDuringTheWakeUpAnimationAreIgnoredAndTheTouchLockHolds) {
    const Vec2 at = introPoint();
    advance(0.2);
    tap(at.x, at.y);
    // Another finger-down 0.05 s later is refused by the touch lock: no second burst.
    step(2);
    tap(at.x, at.y);
    EXPECT_EQ(starBursts(game), 1);
    // About 0.17 s after the first tap the touch lock is over but the wake-up animation still
    // runs. The next tap is therefore accepted and gets its star, yet the character does not
    // react: the sound stays at one play and the count at 1.
    advance(0.12);
    ASSERT_TRUE(stage()->isCharacterBusy);
    tap(at.x, at.y);
    EXPECT_EQ(starBursts(game), 2);
    EXPECT_EQ(plays("game5_0_en/snd_paste.mp3"), 1);
    waitWhileCharacterBusy();
    EXPECT_EQ(stage()->tapCount, 1);
}

TEST_F(BrushTeethStageTest, WakingLeadsToTheSecondSceneWithCardGaugeAndNarration) {
    wake();
    BrushTeethLayer* s = stage();
    EXPECT_EQ(s->step, BrushTeethLayer::Step::Brush);
    EXPECT_EQ(s->tapCount, 4);
    EXPECT_NEAR(s->brushLayer->getPositionX(), 0, 0.01);
    // The first scene ends 1024 points to the left while the second stands at 0, where its own
    // coordinates and the screen's agree.
    EXPECT_NEAR(s->introLayer->getPositionX(), -1024, 0.01);
    EXPECT_TRUE(s->gaugeLayer->isVisible());
    EXPECT_EQ(countLog("cardFormat"), 1);
    EXPECT_EQ(plays("game5_0_en/narr_02.mp3"), 1);
}

// During the 2 s slide into the second scene, a tap where the first scene's character was (close to where
// the brush rests in the second scene's own coordinates) is not claimed at all: no brush, no sound, no star.
TEST_F(BrushTeethStageTest, TouchesCountOnlyOnceTheSceneHasSlidIntoPlace) {
    // Three taps are enough to leave the waking step. Each waits for the animation to end, as a
    // tap on a busy character would not count.
    for (int i = 0; i < 3; ++i) {
        advance(0.15);
        tap(introPoint().x, introPoint().y);
        waitWhileCharacterBusy();
    }
    step();
    BrushTeethLayer* s = stage();
    ASSERT_EQ(s->step, BrushTeethLayer::Step::Brush);
    const Vec2 firstCharacter = introPoint();
    clearTrace();
    // The tries fall 0.4, 0.8, 1.2 and 1.6 s into the 2 s slide. The pauses are longer than the
    // touch lock, so the lock cannot be what refuses them.
    for (int i = 1; i <= 4; ++i) {
        advance(0.4);
        // Where the first scene's character was, and where the incoming one is drawn just now.
        for (const Vec2& at : {firstCharacter, s->brushLayer->convertToWorldSpace(bodyPoint())}) {
            touch(TouchPhase::BEGAN, at.x, at.y);
            EXPECT_FALSE(s->isBrushHeld) << 0.4 * i << " s into the slide at " << at.x << "," << at.y;
            touch(TouchPhase::ENDED, at.x, at.y);
        }
    }
    EXPECT_EQ(plays("game5_0_en/snd_chika.mp3"), 0);
    EXPECT_EQ(starBursts(game), 0);

    // 1.6 + 0.5 = 2.1 s, just past the end of the slide.
    advance(0.5); // the slide is over
    // The touch below uses `bodyPoint()` as a screen position, which holds only with the layer at
    // 0; otherwise it would miss for the wrong reason.
    ASSERT_NEAR(s->brushLayer->getPositionX(), 0, 0.01);
    touch(TouchPhase::BEGAN, bodyPoint().x, bodyPoint().y);
    EXPECT_TRUE(s->isBrushHeld);
    EXPECT_EQ(plays("game5_0_en/snd_chika.mp3"), 1);
}

TEST_F(BrushTeethStageTest, BrushIsPickedUpOnlyNearTheCharacterAndCountsOnlyInsideTheBox) {
    wake();
    BrushTeethLayer* s = stage();
    const Vec2 body = bodyPoint();
    // A touch 101 points away does not take the brush; dragging over the character then does nothing.
    advance(0.15);
    // The pick-up box reaches 100 points from the body. The brush is taken at finger-down or not
    // at all, so the move onto the character that follows adds no foam.
    touch(TouchPhase::BEGAN, body.x + 101, body.y);
    touch(TouchPhase::MOVED, body.x, body.y);
    touch(TouchPhase::ENDED, body.x, body.y);
    EXPECT_FALSE(s->isBrushHeld);
    EXPECT_EQ(s->foamLevel, 0);
    EXPECT_EQ(s->brush->getPosition(), s->mouthPoint);

    advance(0.15);
    // The corner of the box, 100 away on both axes, still counts.
    touch(TouchPhase::BEGAN, body.x + 100, body.y - 100);
    ASSERT_TRUE(s->isBrushHeld);
    EXPECT_EQ(plays("game5_0_en/snd_chika.mp3"), 1);
    EXPECT_EQ(s->brushCharacter->getCurrentAnimationName(0), "2");
    // At 150 points the brush follows the finger but earns nothing: once held it may go anywhere,
    // and only moves inside the box add progress.
    touch(TouchPhase::MOVED, body.x + 150, body.y);
    EXPECT_EQ(s->brush->getPosition(), Vec2(body.x + 150, body.y));
    EXPECT_EQ(s->foamLevel, 0);
    touch(TouchPhase::MOVED, body.x, body.y);
    EXPECT_FLOAT_EQ(s->foamLevel, 0.8f);
    // The foam swells and shrinks from nothing for four moves, then snaps to a size that follows progress.
    for (int i = 0; i < 4; ++i)
        touch(TouchPhase::MOVED, body.x, body.y);
    // Five moves have counted by now, the one above and these four: 5 * 0.8 = 4 of progress, times
    // 0.02 gives a scale of 0.08.
    EXPECT_FLOAT_EQ(s->foamA->getScale(), 5 * 0.8f * 0.02f);
    EXPECT_FLOAT_EQ(s->foamB->getScale(), s->foamA->getScale());
}

TEST_F(BrushTeethStageTest, LiftingOrCancellingPutsTheBrushBackAndProgressIsKept) {
    wake();
    BrushTeethLayer* s = stage();
    const Vec2 body = bodyPoint();
    for (TouchPhase lift : {TouchPhase::ENDED, TouchPhase::CANCELLED}) {
        advance(0.15);
        // Progress carries over from one lift to the next. Ten moves add 10 * 0.8 = 8, so the
        // first round goes from 0 to 8 and the second from 8 to 16.
        const float before = s->foamLevel;
        touch(TouchPhase::BEGAN, body.x, body.y);
        for (int i = 0; i < 10; ++i)
            touch(TouchPhase::MOVED, body.x + i, body.y);
        EXPECT_FLOAT_EQ(s->foamLevel, before + 8.0f);
        // The loop's id is noted while the brush is held, so that the stop event can be matched to
        // this very sound. The trace is cleared after pick-up, which leaves the stop as the only
        // sound event.
        const int held = s->effectId;
        clearTrace();
        touch(lift, body.x, body.y);
        EXPECT_FALSE(s->isBrushHeld);
        EXPECT_EQ(s->brush->getPosition(), s->mouthPoint);
        EXPECT_TRUE(s->brush->isVisible());
        EXPECT_EQ(s->brushCharacter->getCurrentAnimationName(0), "3");
        ASSERT_EQ(traceEvents("sound").size(), 1u);
        EXPECT_NE(traceEvents("sound")[0].find("\"op\":\"stop\",\"id\":" + std::to_string(held)),
                  std::string::npos);
    }
}

// Back key while the brush or the cup is held, the finger lifted (or the touch cancelled) under the pause
// box, then "no": the gesture ends as play resumes, and its looping sound does not come back.
TEST_F(BrushTeethStageTest, AFingerLiftedUnderThePauseBoxEndsItsGestureWhenPlayResumes) {
    struct Case {
        const char* name;
        bool cup;
        TouchPhase lift;
    };
    // The cup case has to come last: filling the gauge moves the stage on to rinsing, and the
    // brush cases need the step before it.
    const Case cases[] = {{"brush lifted", false, TouchPhase::ENDED},
                          {"brush cancelled", false, TouchPhase::CANCELLED},
                          {"pouring cup lifted", true, TouchPhase::ENDED}};
    wake();
    BrushTeethLayer* s = stage();
    const Vec2 body = bodyPoint();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cup && s->step == BrushTeethLayer::Step::Brush)
            brushToFull();
        advance(0.15);
        // The cup is taken near its resting place and poured only once it is moved over the body.
        // The brush has to be taken on the body itself.
        touch(TouchPhase::BEGAN, c.cup ? 900 : body.x, c.cup ? 200 : body.y);
        touch(TouchPhase::MOVED, body.x, body.y);
        ASSERT_TRUE(c.cup ? s->isPouring : s->isBrushHeld);
        const int loop = s->effectId;
        backKey();
        ASSERT_TRUE(game->isPaused);
        advance(0.5);
        touch(c.lift, body.x + 5, body.y);
        advance(0.5);
        // This alone would also hold for a loop that is merely paused. The same check after play
        // resumes shows that it has ended.
        EXPECT_NE(AudioEngine::getState(loop), AudioState::PLAYING);

        clearTrace();
        backKey(); // "no"
        step();
        EXPECT_FALSE(game->isPaused);
        EXPECT_NE(AudioEngine::getState(loop), AudioState::PLAYING);
        EXPECT_EQ(s->brushCharacter->getCurrentAnimationName(0), "3");
        if (c.cup) {
            EXPECT_FALSE(s->isCupHeld);
            EXPECT_FALSE(s->isPouring);
            EXPECT_TRUE(s->cup->isVisible());
            EXPECT_FALSE(s->heldCup->isVisible());
            EXPECT_FALSE(s->pourAnimation->isVisible());
            EXPECT_EQ(s->cup->getPosition(), Vec2(908, 614 - 389));
            // Pouring takes foam away on every frame, so half a second of unchanged foam shows
            // that the rinsing has really stopped, not just that the flags were reset.
            const float foam = s->foamLevel;
            advance(0.5);
            EXPECT_FLOAT_EQ(s->foamLevel, foam); // no more rinsing with no finger down
        } else {
            EXPECT_FALSE(s->isBrushHeld);
            EXPECT_EQ(s->brush->getPosition(), s->mouthPoint);
        }
        // The next touch picks the brush or the cup up again as usual.
        advance(0.15);
        // The body suits both cases, since the cup can be taken anywhere on the screen.
        touch(TouchPhase::BEGAN, body.x, body.y);
        EXPECT_TRUE(c.cup ? s->isCupHeld : s->isBrushHeld);
        touch(TouchPhase::ENDED, body.x, body.y);
    }
}

TEST_F(BrushTeethStageTest, FullGaugeMovesToRinsingWithTheSecondCard) {
    wake();
    brushToFull();
    BrushTeethLayer* s = stage();
    EXPECT_EQ(s->step, BrushTeethLayer::Step::Rinse);
    // Strokes of 0.8 do not land on 255: 318 make 254.4 and 319 make 255.2. An exact 255 means the
    // level is held at its top, from which the rinsing then counts down.
    EXPECT_FLOAT_EQ(s->foamLevel, 255);
    EXPECT_FALSE(s->brush->isVisible());
    EXPECT_TRUE(s->gaugeMark->isVisible());
    EXPECT_EQ(countLog("cardFormat"), 2);
    EXPECT_GT(s->cup->getNumberOfRunningActions(), 0); // the pulse
}

TEST_F(BrushTeethStageTest, CupIsTakenAnywhereAndPoursOnlyOverTheCharacter) {
    wake();
    brushToFull();
    BrushTeethLayer* s = stage();
    const Vec2 body = bodyPoint();
    advance(0.15);
    // This is far from the cup's resting place at (908, 225), and it is taken all the same; only
    // pouring depends on where the finger is.
    touch(TouchPhase::BEGAN, 10, 10);
    ASSERT_TRUE(s->isCupHeld);
    EXPECT_FALSE(s->isPouring);
    EXPECT_TRUE(s->heldCup->isVisible());
    EXPECT_FALSE(s->cup->isVisible());

    // The pouring box reaches 150 points on both axes, edges included: this corner pours, and 151
    // on one axis further down does not.
    touch(TouchPhase::MOVED, body.x + 150, body.y + 150);
    EXPECT_TRUE(s->isPouring);
    EXPECT_TRUE(s->pourAnimation->isVisible());
    EXPECT_EQ(plays("game5_0_en/snd_gaggle.mp3"), 1);
    step(10);
    // Rinsing takes 2 a frame: 255 - 10 * 2 = 235. The foam's opacity is the level itself, so it
    // fades as it is rinsed.
    EXPECT_FLOAT_EQ(s->foamLevel, 235);
    EXPECT_EQ(s->foamA->getOpacity(), 235);

    // Out of the box: the gargle stops and the foam stays.
    touch(TouchPhase::MOVED, body.x + 151, body.y);
    EXPECT_FALSE(s->isPouring);
    EXPECT_TRUE(s->heldCup->isVisible());
    step(10);
    EXPECT_FLOAT_EQ(s->foamLevel, 235);
    // Back in: both resume.
    touch(TouchPhase::MOVED, body.x, body.y);
    // The gargle is started anew on each return to the box, hence a second play. The foam goes on
    // from where it stood: 235 - 5 * 2 = 225.
    EXPECT_EQ(plays("game5_0_en/snd_gaggle.mp3"), 2);
    step(5);
    EXPECT_FLOAT_EQ(s->foamLevel, 225);

    // Releasing while pouring puts the cup back at rest.
    touch(TouchPhase::ENDED, body.x, body.y);
    EXPECT_FALSE(s->isPouring);
    EXPECT_FALSE(s->isCupHeld);
    EXPECT_TRUE(s->cup->isVisible());
    EXPECT_FALSE(s->heldCup->isVisible());
    EXPECT_FALSE(s->pourAnimation->isVisible());
    EXPECT_EQ(s->cup->getPosition(), Vec2(908, 614 - 389));
    EXPECT_EQ(s->brushCharacter->getCurrentAnimationName(0), "3");

    // A cancelled carry lets go of the cup the same way.
    advance(0.15);
    touch(TouchPhase::BEGAN, body.x, body.y);
    touch(TouchPhase::CANCELLED, body.x, body.y);
    EXPECT_FALSE(s->isCupHeld);
    EXPECT_TRUE(s->cup->isVisible());
}

TEST_F(BrushTeethStageTest, RinsedStageGrantsTheLastCardIgnoresInputAndEndsFourSecondsLater) {
    wake();
    brushToFull();
    rinse();
    BrushTeethLayer* s = stage();
    EXPECT_EQ(s->step, BrushTeethLayer::Step::Done);
    EXPECT_TRUE(game->isBusy);
    EXPECT_EQ(countLog("cardFormat"), 3);
    EXPECT_EQ(s->brushCharacter->getCurrentAnimationName(0), "4");
    // The scene is busy by now, so the tap is refused before it can leave a star.
    tap(100, 100);
    EXPECT_EQ(starBursts(game), 0);
    // The two waits bracket the four seconds: nothing at 3.8 s, and the end logged once by 4.1 s.
    advance(3.8);
    EXPECT_EQ(countLog("endFormat"), 0);
    advance(0.3);
    EXPECT_EQ(countLog("endFormat"), 1);
}

TEST_F(BrushTeethStageTest, WithSoundOffThePlayIsTheSameAndLoopIdsAreMinusOne) {
    // Sound is switched off before the first tap, so that no effect of the stage can have started
    // earlier.
    Util::shared()->isBackSound = false;
    wake();
    BrushTeethLayer* s = stage();
    advance(0.15);
    touch(TouchPhase::BEGAN, bodyPoint().x, bodyPoint().y);
    // With sound off the loop id is -1, and lifting the finger must cope with having no loop to
    // stop. The rest of the play shows that no step waits for a sound.
    EXPECT_EQ(s->effectId, -1);
    touch(TouchPhase::ENDED, bodyPoint().x, bodyPoint().y);
    brushToFull();
    rinse();
    EXPECT_EQ(s->step, BrushTeethLayer::Step::Done);
    EXPECT_EQ(plays("game5_0_en/snd_chika.mp3"), 0);
    EXPECT_EQ(plays("game5_0_en/snd_gaggle.mp3"), 0);
    EXPECT_EQ(plays("game5_0_en/snd_paste.mp3"), 0);
}

// The second scene of each character's stage as it is drawn once the view has slid over, gauge shown.
class StageSceneryTest : public GameFixture {
protected:
    struct Character {
        // The name is also the folder under `game5_0_en/` from which the character's stage is
        // created.
        const char* name;
        int gameId;
    };
    static constexpr Character kCharacters[] = {{"dabbin", 0}, {"zimmi", 1}, {"dunka", 2}, {"wumpo", 6}};

    // Skips the waking and the slide by putting both layers where the slide would leave them. Each
    // call builds and runs a new scene, so a test takes its layer afresh for every character.
    BrushTeethLayer* secondScene(const Character& character) {
        Util::shared()->gameId = character.gameId;
        BrushTeethLayer* stage =
            BrushTeethLayer::createLayer(std::string("game5_0_en/") + character.name + "/");
        Scene* scene = Scene::create();
        scene->addChild(stage);
        runScene(scene);
        stage->introLayer->setPosition(-1024, 0);
        stage->brushLayer->setPosition(0, 0);
        stage->showGageInterfaceLayer();
        return stage;
    }
};

TEST_F(StageSceneryTest, TheWholeRestingBrushLiesInsideItsPickUpBox) {
    for (const Character& character : kCharacters) {
        SCOPED_TRACE(character.name);
        BrushTeethLayer* stage = secondScene(character);
        const Vec2 body = stage->brushCharacter->getPosition();
        // The same box as in play, 100 points to each side of the body. With the layer at 0, the
        // body's position can be compared directly with the drawn pixels.
        const Rect pickUp(body.x - 100, body.y - 100, 200, 200);
        const test::DrawnBox brush = test::drawnBox(stage->brush);
        // A brush that draws nothing has no bounds to compare, so it has to fail here first.
        ASSERT_FALSE(brush.empty);
        EXPECT_TRUE(brush.inside(pickUp))
            << "brush drawn over x " << brush.left << ".." << brush.right << ", y " << brush.bottom << ".."
            << brush.top << "; pick-up box x " << pickUp.getMinX() << ".." << pickUp.getMaxX() << ", y "
            << pickUp.getMinY() << ".." << pickUp.getMaxY();
    }
}

TEST_F(StageSceneryTest, TheGaugeShowsItsFillFromTheFirstStrokes) {
    // One stroke adds 0.8 of 255: three strokes are about 1 %.
    for (const Character& character : kCharacters) {
        BrushTeethLayer* stage = secondScene(character);
        // The first ratio is 2.4 / 255, about 0.0094; 0.05 is about 16 strokes.
        for (float ratio : {3 * 0.8f / 255, 0.05f}) {
            SCOPED_TRACE(std::string(character.name) + " at " + std::to_string(ratio));
            // The gauge is drawn once at 0 and once at the ratio, and the box holds the pixels
            // that differ. Setting it back to 0 keeps the first ratio's fill out of the second
            // comparison on the same layer.
            const test::DrawnBox fill = test::changedPixels(
                [&](bool after) { stage->progressGageInterfaceLayer(after ? ratio : 0.0f); });
            EXPECT_FALSE(fill.empty);
        }
    }
}

} // namespace
