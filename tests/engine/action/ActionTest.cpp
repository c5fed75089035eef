// Actions driven frame by frame through the director's action manager (1/60 s per frame), without a scene.
#include "engine/action/CompositeActions.hpp"
#include "engine/action/Easing.hpp"
#include "engine/action/InstantActions.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/ActionManager.hpp"
#include "engine/scene/Node.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60;

// Each test gets a new node, but the action manager is the director's own and outlives the
// fixture, so actions left in it would be stepped by the next test too.
class ActionTest : public ::testing::Test {
protected:
    void SetUp() override { node = RefPtr<Node>(Node::create()); }
    // Some tests end with actions still running, such as the endless turn. They leave the shared
    // manager here, while the node is still alive, before the pool is drained.
    void TearDown() override {
        manager.removeAllActionsFromTarget(node.get());
        AutoreleasePool::shared().drain();
    }
    void run(Action* action) { manager.addAction(action, node.get(), false); }
    // Steps `frames` frames and returns how many have passed in all.
    int frames(int count) {
        for (int i = 0; i < count; ++i)
            manager.update(kFrame);
        frameCount += count;
        return frameCount;
    }

    ActionManager& manager = Director::shared().getActionManager();
    RefPtr<Node> node;
    int frameCount = 0;
};

TEST_F(ActionTest, IntervalActionsReachTheirEndValueOnTheLastFrame) {
    run(MoveTo::create(1.0f, Vec2(120, -60)));
    run(ScaleTo::create(0.5f, 2.0f));
    run(RotateBy::create(1.0f, 90));
    node->setOpacity(0);
    run(FadeIn::create(1.0f));

    // Half a second: the scale is done, the move is at 120 * 0.5 = 60 and the fade at 255 * 0.5 =
    // 127.5, hence the tolerance of 1 around 128.
    frames(30);
    EXPECT_FLOAT_EQ(node->getScale(), 2.0f);
    EXPECT_NEAR(node->getPositionX(), 60, 0.01);
    EXPECT_NEAR(node->getOpacity(), 128, 1);
    // Frame 59 of 60 puts x at about 118; the end value may come only with the next frame.
    frames(29);
    EXPECT_LT(node->getPositionX(), 120);
    frames(1);
    EXPECT_EQ(node->getPosition(), Vec2(120, -60));
    EXPECT_FLOAT_EQ(node->getRotation(), 90);
    EXPECT_EQ(node->getOpacity(), 255);
    EXPECT_EQ(manager.getNumberOfRunningActionsInTarget(node.get()), 0);
}

TEST_F(ActionTest, EasingsKeepTheEndsAndShapeTheMiddle) {
    struct Case {
        const char* name;
        float (*curve)(float);
        float atHalfMin, atHalfMax;
    };
    // The ends must match to float precision: a bare 2^(10(t - 1)) would give about 0.001 at 0 and
    // fail. Halfway, a curve only has to fall within a range that tells its shape.
    const Case cases[] = {
        {"backOut", easing::backOut, 1.0f, 1.2f},              // overshoots before settling
        {"exponentialIn", easing::exponentialIn, 0.0f, 0.05f}, // slow start
        {"exponentialOut", easing::exponentialOut, 0.95f, 1.0f},
        {"sineInOut", easing::sineInOut, 0.49f, 0.51f},
        {"bounceOut", easing::bounceOut, 0.7f, 0.8f},
        {"elasticOut", [](float t) { return easing::elasticOut(t, 0.3f); }, 0.9f, 1.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.curve(0), 0);
        EXPECT_FLOAT_EQ(c.curve(1), 1);
        float half = c.curve(0.5f);
        EXPECT_GE(half, c.atHalfMin);
        EXPECT_LE(half, c.atHalfMax);
    }
}

TEST_F(ActionTest, EasedScaleOvershootsThenLandsExactly) {
    node->setScale(0.7f);
    run(EaseBackOut::create(ScaleTo::create(0.3f, 1.0f)));
    float largest = 0;
    // 0.3 s are 18 frames. The scale is read after each one because the overshoot shows only in
    // between: it passes 1.0 and is back by the last frame.
    for (int i = 0; i < 18; ++i) {
        frames(1);
        largest = std::max(largest, node->getScale());
    }
    EXPECT_GT(largest, 1.0f);
    EXPECT_FLOAT_EQ(node->getScale(), 1.0f);
}

TEST_F(ActionTest, SequenceRunsInOrderAndInstantStepsDoNotCostAFrame) {
    std::vector<std::string> calls;
    run(Sequence::create({DelayTime::create(0.5f), CallFunc::create([&] { calls.push_back("a"); }),
                          CallFunc::create([&] { calls.push_back("b"); }), MoveBy::create(0.5f, Vec2(10, 0)),
                          CallFunc::create([&] { calls.push_back("c"); })}));
    frames(29);
    EXPECT_TRUE(calls.empty());
    frames(1); // exactly 0.5 s: the delay ends and both calls run in the same frame
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    frames(30);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FLOAT_EQ(node->getPositionX(), 10);
}

TEST_F(ActionTest, DelayEndsOnTheFrameItsTimeIsReached) {
    // 90 frames of 1/60 s are 1.5 s: the call must not slip to frame 91 through rounding.
    int calledAt = -1;
    run(Sequence::create({DelayTime::create(1.5f), CallFunc::create([&] { calledAt = frameCount; })}));
    for (int i = 0; i < 100 && calledAt < 0; ++i) {
        // Counted before the update, so the callback reads the number of the frame it runs in;
        // frames() adds its count only after all its steps.
        ++frameCount;
        manager.update(kFrame);
    }
    EXPECT_EQ(calledAt, 90);
}

TEST_F(ActionTest, SpawnLastsAsLongAsItsLongestAction) {
    int called = 0;
    run(Sequence::create({Spawn::create({ScaleTo::create(1.0f, 0.15f),
                                         Sequence::create({MoveTo::create(1.0f, Vec2(40, 574)),
                                                           CallFunc::create([&] { ++called; })}),
                                         RotateTo::create(0.25f, 45)}),
                          CallFunc::create([&] { called += 10; })}));
    frames(15);
    EXPECT_FLOAT_EQ(node->getRotation(), 45);
    frames(44);
    EXPECT_EQ(called, 0);
    frames(1);
    // 1 from the inner sequence and 10 from the outer one: 11 shows that each ran once and that
    // the outer call did not wait for another frame.
    EXPECT_EQ(called, 11);
    EXPECT_EQ(node->getPosition(), Vec2(40, 574));
    EXPECT_FLOAT_EQ(node->getScale(), 0.15f);
}

TEST_F(ActionTest, RepeatAndRepeatForeverKeepTheirPace) {
    int ticks = 0;
    run(Repeat::create(Sequence::create({DelayTime::create(0.25f), CallFunc::create([&] { ++ticks; })}), 3));
    auto* turn = RepeatForever::create(RotateBy::create(4.0f, 360));
    run(turn);
    // Three rounds of 0.25 s are over by frame 45, so the frames after that show that no fourth
    // round starts.
    frames(60);
    EXPECT_EQ(ticks, 3);
    frames(60 * 7);
    EXPECT_EQ(ticks, 3);
    // Eight seconds are two whole turns: the loop carries the overshoot, so no drift.
    EXPECT_NEAR(std::fmod(node->getRotation(), 360.0f), 0, 0.5);
    EXPECT_EQ(manager.getNumberOfRunningActionsInTarget(node.get()), 1);
}

TEST_F(ActionTest, PausedTargetFreezesAndResumesWhereItStood) {
    run(MoveTo::create(1.0f, Vec2(60, 0)));
    frames(30);
    manager.pauseTarget(node.get());
    // 100 frames are more than the 30 the move still needs, so time counted during the pause would
    // bring x to 60.
    frames(100);
    EXPECT_NEAR(node->getPositionX(), 30, 0.01);
    manager.resumeTarget(node.get());
    frames(15);
    EXPECT_NEAR(node->getPositionX(), 45, 0.01);
}

TEST_F(ActionTest, ActionStartedDuringAFrameBeginsOnTheNextOne) {
    run(Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] {
                              manager.addAction(MoveBy::create(1.0f, Vec2(60, 0)), node.get(), false);
                          })}));
    // The delay ends on frame 6, and its callback adds the move while the manager is stepping this
    // node. The new move gets no step in that frame; frame 7 gives it 60 / 60 = 1.
    frames(6);
    EXPECT_FLOAT_EQ(node->getPositionX(), 0);
    frames(1);
    EXPECT_NEAR(node->getPositionX(), 1, 0.01);
}

TEST_F(ActionTest, CallbackMayStopEveryActionOfItsTarget) {
    int after = 0;
    // The callback removes the very sequence that is running it. That sequence must survive until
    // its step returns, and must not go on to the next call, which would otherwise run in the same
    // frame.
    run(Sequence::create({CallFunc::create([&] { manager.removeAllActionsFromTarget(node.get()); }),
                          CallFunc::create([&] { ++after; })}));
    run(RepeatForever::create(RotateBy::create(1.0f, 10)));
    frames(3);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(manager.getNumberOfRunningActionsInTarget(node.get()), 0);
}

TEST_F(ActionTest, RemoveSelfTakesTheNodeOutOfItsParent) {
    RefPtr<Node> parent(Node::create());
    // The fixture's reference keeps the node alive once the parent has let go of it, so it can
    // still be examined.
    parent->addChild(node.get());
    int reached = 0;
    run(Sequence::create(
        {FadeOut::create(0.1f), RemoveSelf::create(), CallFunc::create([&] { ++reached; })}));
    frames(6);
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_EQ(node->getOpacity(), 0);
    EXPECT_EQ(reached, 0); // removal with clean-up stops the rest of the sequence
}

} // namespace
