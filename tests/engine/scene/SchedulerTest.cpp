/*
 * These tests feed frame lengths to a scheduler through update and compare what the callbacks
 * wrote, by reference, into local strings and counters. A target is just an address that
 * identifies the owner of a callback, so plain ints will do. The last test uses the Director's
 * shared scheduler with a running scene instead, to show that actions stand still along with
 * timers.
 */
#include "engine/scene/Scheduler.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Scene.hpp"
#include "support/Harness.hpp"

#include <string>
#include <thread>
#include <vector>

namespace {

using engine::Scheduler;

// Scheduler tests drive a Scheduler of their own with plain targets, frame by frame.
struct Targets {
    // The tests use only the addresses of these ints, as three distinct targets; their values are
    // not read.
    int a = 0, b = 0, c = 0;
};

TEST(Scheduler, UpdatesRunByPriorityThenOrderOfScheduling) {
    Scheduler scheduler;
    Targets t;
    std::string order;
    scheduler.scheduleUpdate(&t.a, 0, false, [&](float) { order += "a"; });
    // The lower number runs first, so b at -1 overtakes a, while a and c share 0 and keep their
    // scheduling order.
    scheduler.scheduleUpdate(&t.b, -1, false, [&](float) { order += "b"; });
    scheduler.scheduleUpdate(&t.c, 0, false, [&](float) { order += "c"; });
    scheduler.update(0.1f);
    EXPECT_EQ(order, "bac");
}

struct TimerCase {
    const char* name;
    float interval;
    // Counts the fires after the first one, so 0 fires once and 2 fires three times.
    unsigned int repeat;
    float delay;
    std::vector<float> frames;
    int expectedFires;
};

TEST(Scheduler, TimersHonourIntervalDelayRepeatAndCatchUp) {
    const float f = 1.0f / 60;
    // Twelve frames make about 0.2 s, hence two fires at 0.1 s; five make about 0.083 s, hence
    // none. One frame of 0.35 s holds three whole intervals. A delay replaces the first interval:
    // with delay 1.0 and interval 0.5 the fires come at 1.0 (0.9 + 0.1) and 1.5 (0.4 + 0.1).
    const TimerCase cases[] = {
        {"every frame", 0, Scheduler::REPEAT_FOREVER, 0, {f, f, f}, 3},
        {"0.1 s interval over 12 frames", 0.1f, Scheduler::REPEAT_FOREVER, 0, std::vector<float>(12, f), 2},
        {"not before the interval", 0.1f, Scheduler::REPEAT_FOREVER, 0, std::vector<float>(5, f), 0},
        {"long frame catches up", 0.1f, Scheduler::REPEAT_FOREVER, 0, {0.35f}, 3},
        {"repeat 2 means 3 fires", 0.1f, 2, 0, {0.5f, 0.5f}, 3},
        {"delay then interval", 0.5f, Scheduler::REPEAT_FOREVER, 1.0f, {0.9f, 0.1f, 0.4f, 0.1f}, 2},
        {"once after a delay", 0, 0, 0.25f, {0.2f, 0.1f, 0.1f, 1.0f}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scheduler scheduler;
        int target = 0;
        int fires = 0;
        scheduler.schedule([&](float) { ++fires; }, &target, c.interval, c.repeat, c.delay, false, "t");
        for (float dt : c.frames)
            scheduler.update(dt);
        EXPECT_EQ(fires, c.expectedFires);
    }
}

TEST(Scheduler, CallbacksMayScheduleAndUnscheduleSafely) {
    Scheduler scheduler;
    Targets t;
    std::string order;
    scheduler.schedule(
        [&](float) {
            order += "a";
            scheduler.unschedule("b", &t.b); // a later timer of this frame
            // The lambda goes on using its captures after removing its own timer, so the scheduler
            // must keep a running callback alive until it returns.
            scheduler.unschedule("a", &t.a); // itself
            scheduler.schedule([&](float) { order += "n"; }, &t.c, 0, Scheduler::REPEAT_FOREVER, 0, false,
                               "n");
        },
        &t.a, 0, Scheduler::REPEAT_FOREVER, 0, false, "a");
    scheduler.schedule([&](float) { order += "b"; }, &t.b, 0, Scheduler::REPEAT_FOREVER, 0, false, "b");
    // The first frame adds only "a", since b is removed before its turn and n has to wait; the
    // second adds only "n".
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    EXPECT_EQ(order, "an") << "removed timers never fire; new ones start with the next frame";
    EXPECT_FALSE(scheduler.isScheduled("a", &t.a));
    EXPECT_TRUE(scheduler.isScheduled("n", &t.c));

    // The same key replaces the timer.
    int replaced = 0;
    scheduler.schedule([&](float) { replaced += 10; }, &t.c, 0, Scheduler::REPEAT_FOREVER, 0, false, "n");
    scheduler.update(0.1f);
    EXPECT_EQ(order, "an");
    EXPECT_EQ(replaced, 10);
}

TEST(Scheduler, PauseAllFreezesEverythingAndResumeGoesOnExactly) {
    Scheduler scheduler;
    Targets t;
    int updates = 0, fires = 0, earlierPaused = 0;
    scheduler.scheduleUpdate(&t.a, 0, false, [&](float) { ++updates; });
    scheduler.schedule([&](float) { ++fires; }, &t.b, 0.25f, Scheduler::REPEAT_FOREVER, 0, false, "t");
    scheduler.scheduleUpdate(&t.c, 0, true, [&](float) { ++earlierPaused; });
    scheduler.update(0.2f);
    auto paused = scheduler.pauseAllTargets();
    // The list holds just the targets this call paused. The target c was scheduled as paused and
    // is left out, so resuming from the list cannot wake it.
    EXPECT_EQ(paused, (std::vector<const void*>{&t.a, &t.b}));
    // These ten frames last 2 s, enough for eight fires at 0.25 s if paused time were counted.
    for (int i = 0; i < 10; ++i)
        scheduler.update(0.2f);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(fires, 0);
    scheduler.resumeTargets(paused);
    EXPECT_TRUE(scheduler.isTargetPaused(&t.c)) << "a target paused before stays paused";
    scheduler.update(0.05f); // 0.2 + 0.05: the timer fires exactly where it left off
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(fires, 1);
    scheduler.resumeAllTargets();
    scheduler.update(0.01f);
    EXPECT_EQ(earlierPaused, 1);
}

TEST(Scheduler, FunctionsFromOtherThreadsRunAtTheStartOfTheNextFrame) {
    Scheduler scheduler;
    int target = 0;
    std::string order;
    scheduler.scheduleUpdate(&target, 0, false, [&](float) { order += "u"; });
    std::thread worker([&] { scheduler.performFunctionInMainThread([&] { order += "f"; }); });
    worker.join();
    // The worker has finished, yet nothing has run: the function is queued, not called on the
    // worker's thread. It then runs once, before the first "u".
    EXPECT_EQ(order, "");
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    EXPECT_EQ(order, "fuu");
}

class DirectorPauseTest : public test::HeadlessTest {};

TEST_F(DirectorPauseTest, PauseAllTargetsAlsoFreezesActions) {
    auto* scene = engine::Scene::create();
    auto* node = engine::Node::create();
    scene->addChild(node);
    runScene(scene);
    int ticks = 0;
    node->schedule([&](float) { ++ticks; }, 0, "tick");
    // At 60 points a second and 60 steps a second, each step moves the node one point. Twenty
    // unpaused steps give 20, and the 0.5 tolerance is too small to hide an extra step.
    node->runAction(engine::MoveBy::create(1, {60, 0}));
    step(10);
    float x = node->getPositionX();
    auto& scheduler = engine::Director::shared().getScheduler();
    auto paused = scheduler.pauseAllTargets();
    step(20);
    EXPECT_EQ(node->getPositionX(), x);
    EXPECT_EQ(ticks, 10);
    scheduler.resumeTargets(paused);
    step(10);
    EXPECT_NEAR(node->getPositionX(), 20, 0.5);
    EXPECT_EQ(ticks, 20);

    // The Director's own pause stops the whole frame's work too.
    engine::Director::shared().pause();
    step(5);
    EXPECT_EQ(ticks, 20);
    engine::Director::shared().resume();
    // One step gives one tick, so the five paused steps are not made up for.
    step();
    EXPECT_EQ(ticks, 21);
}

} // namespace
