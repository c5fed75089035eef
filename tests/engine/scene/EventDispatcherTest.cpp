/*
 * Drives the event dispatcher with simulated touches and back-key events and checks who hears
 * them, in what order and until when. The fixture starts a scene, and its helpers hang listeners
 * on nodes of chosen z order; these append to a shared journal, which the tests compare with an
 * exact string, so a missing, extra or misordered call shows up alike. What a listener returns
 * when a touch begins decides whether it hears the rest of that touch. The later tests change
 * listeners in the middle of a dispatch, stop keys part-way and silence touches for a time.
 */
#include "engine/scene/EventDispatcher.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/runtime/TransitionFade.hpp"
#include "engine/scene/Scene.hpp"
#include "support/Harness.hpp"

#include <string>

namespace {

using engine::EventListenerTouchOneByOne;
using engine::Node;
using TouchPhase = engine::EventDispatcher::TouchPhase;

// Every listener writes "<name><phase letter>" into one journal: b(egan), m(oved), e(nded), c(ancelled).
class EventDispatcherTest : public test::HeadlessTest {
protected:
    // The scene has to be running before a test presses anything, since listeners on nodes outside
    // the running scene are passed over.
    void SetUp() override {
        HeadlessTest::SetUp();
        scene = engine::Scene::create();
        runScene(scene);
    }
    engine::EventDispatcher& dispatcher() { return engine::Director::shared().getEventDispatcher(); }

    // `claims` is what onTouchBegan returns, and `swallows` matters only together with it. The
    // name is captured by value because the callbacks outlive this call.
    EventListenerTouchOneByOne* listener(const std::string& name, bool claims, bool swallows) {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallows);
        l->onTouchBegan = [this, name, claims](engine::Touch*, engine::Event*) {
            journal += name + "b ";
            return claims;
        };
        l->onTouchMoved = [this, name](engine::Touch*, engine::Event*) { journal += name + "m "; };
        l->onTouchEnded = [this, name](engine::Touch*, engine::Event*) { journal += name + "e "; };
        l->onTouchCancelled = [this, name](engine::Touch*, engine::Event*) { journal += name + "c "; };
        return l;
    }
    // Returns the node so that a test can nest others under it, pause it or attach a second
    // listener to it.
    Node* nodeWith(Node* parent, int z, const std::string& name, bool claims, bool swallows) {
        auto* node = Node::create();
        parent->addChild(node, z);
        dispatcher().addEventListenerWithSceneGraphPriority(listener(name, claims, swallows), node);
        return node;
    }
    void press() { touch(TouchPhase::BEGAN, 10, 10); }

    engine::Scene* scene = nullptr;
    // Grows over successive touches until a test clears it, so an expected string may cover
    // several gestures.
    std::string journal;
};

// Nobody claims here, so the touch visits all the listeners. Among the scene's children z 2 comes
// before 1 before 0, and the branch of "low" unfolds in reverse drawing order: child at 1, the
// node itself, child at -1.
TEST_F(EventDispatcherTest, AsksFixedNegativeThenTopmostNodeFirstThenFixedPositive) {
    dispatcher().addEventListenerWithFixedPriority(listener("F+", false, false), 5);
    dispatcher().addEventListenerWithFixedPriority(listener("F-", false, false), -5);
    Node* low = nodeWith(scene, 0, "low", false, false);
    nodeWith(low, 1, "lowChild", false, false); // drawn after its parent: above it
    nodeWith(low, -1, "lowBack", false, false); // drawn before its parent
    nodeWith(scene, 2, "top", false, false);
    nodeWith(scene, 1, "middle", false, false);
    press();
    EXPECT_EQ(journal, "F-b topb middleb lowChildb lowb lowBackb F+b ");
}

// The dispatcher learns the running scene from the Director: a fade holds every touch while it runs, and once
// it is done only the incoming scene hears them.
TEST_F(EventDispatcherTest, AFadeHoldsTouchesThenOnlyTheIncomingSceneHearsThem) {
    nodeWith(scene, 0, "old", true, false);
    auto* next = engine::Scene::create();
    engine::Director::shared().replaceScene(engine::TransitionFade::create(1.0f, next));
    step(10);
    ASSERT_TRUE(scene->isRunning()) << "the old scene still shows in the first half";
    // Added before the press, so the empty journal speaks for both scenes, not just the outgoing
    // one.
    nodeWith(next, 0, "new", true, false);
    press();
    EXPECT_EQ(journal, "");
    // 10 + 60 frames carry the 1 s fade past its end.
    step(60);
    press();
    EXPECT_EQ(journal, "newb ");
}

TEST_F(EventDispatcherTest, SwallowingClaimHidesTheTouchFromLowerListeners) {
    nodeWith(scene, 0, "low", true, false);
    nodeWith(scene, 1, "pass", false, true);  // declines: swallowing does not apply
    nodeWith(scene, 2, "share", true, false); // claims without swallowing: lower ones still hear it
    nodeWith(scene, 3, "", false, false);
    press();
    EXPECT_EQ(journal, "b shareb passb lowb ");

    journal.clear();
    touch(TouchPhase::ENDED, 10, 10);
    EXPECT_EQ(journal, "sharee lowe ") << "the end goes only to those that claimed";

    journal.clear();
    // Claiming and swallowing at the top ends the round at once: "share" and "low", which claimed
    // before, are not even asked.
    nodeWith(scene, 4, "wall", true, true);
    press();
    EXPECT_EQ(journal, "wallb ");
}

TEST_F(EventDispatcherTest, ClaimedTouchFollowsItsClaimerEvenBelowANewTopListener) {
    nodeWith(scene, 0, "low", true, true);
    press();
    // "late" would win a new touch, being higher and swallowing, but a touch already claimed is
    // not offered again.
    nodeWith(scene, 5, "late", true, true);
    touch(TouchPhase::MOVED, 20, 20);
    touch(TouchPhase::ENDED, 20, 20);
    EXPECT_EQ(journal, "lowb lowm lowe ");
    journal.clear();
    touch(TouchPhase::MOVED, 20, 20); // a finger that is not down: nobody hears it
    EXPECT_EQ(journal, "");
}

TEST_F(EventDispatcherTest, OnlyRunningUnpausedEnabledListenersTakePart) {
    Node* paused = nodeWith(scene, 1, "paused", false, false);
    paused->pause();
    auto* disabled = listener("disabled", false, false);
    disabled->setEnabled(false);
    // The node brings its own enabled listener "x", so the "xb" below shows that disabling acts on
    // one listener and not on its node.
    dispatcher().addEventListenerWithSceneGraphPriority(disabled, nodeWith(scene, 2, "x", false, false));
    // The reference keeps the node alive while it has no parent; it joins the scene further down.
    engine::RefPtr<Node> offstage(Node::create());
    dispatcher().addEventListenerWithSceneGraphPriority(listener("offstage", false, false), offstage.get());
    press();
    EXPECT_EQ(journal, "xb ");
    // Finishes the first press, so that the next one is a fresh touch and not a second beginning
    // of the same finger.
    touch(TouchPhase::CANCELLED, 10, 10);

    journal.clear();
    paused->resume();
    scene->addChild(offstage.get(), 3);
    press();
    EXPECT_EQ(journal, "offstageb xb pausedb ");
}

TEST_F(EventDispatcherTest, ListenersChangedDuringDispatchAreSafe) {
    Node* low = nodeWith(scene, 0, "low", true, false);
    auto* top = EventListenerTouchOneByOne::create();
    top->onTouchBegan = [&](engine::Touch*, engine::Event*) {
        journal += "top ";
        // Makes the change happen on the first press only. The node is freed later, so the pointer
        // is cleared and must not be used again.
        if (low) {
            low->removeFromParent(); // its listener goes with the clean-up
            low = nullptr;
            nodeWith(scene, 9, "added", true, false);
        }
        return false;
    };
    // The argument is evaluated first, so the "mid" listener is registered before `top` on the
    // same node, which gives "midb top".
    dispatcher().addEventListenerWithSceneGraphPriority(top, nodeWith(scene, 5, "mid", false, false));
    press();
    EXPECT_EQ(journal, "midb top ") << "a removed listener hears nothing more; an added one waits";
    touch(TouchPhase::ENDED, 10, 10);
    step(); // frees the removed node
    journal.clear();
    press();
    EXPECT_EQ(journal, "addedb midb top ") << "listeners of one node in the order they were added";
}

TEST_F(EventDispatcherTest, ListenerRemovingItselfWhileClaimingGetsNoMore) {
    auto* self = listener("self", true, true);
    // A copy taken before the callback is replaced; the new one calls it to write the journal and
    // claim as usual.
    auto began = self->onTouchBegan;
    self->onTouchBegan = [&, began](engine::Touch* t, engine::Event* e) {
        dispatcher().removeEventListener(self);
        return began(t, e);
    };
    dispatcher().addEventListenerWithFixedPriority(self, -1);
    nodeWith(scene, 0, "below", true, true);
    press();
    touch(TouchPhase::ENDED, 10, 10);
    press();
    // The first press reaches "below" although "self" returned true and swallows, because it had
    // unregistered itself by then. The release and the second press find only "below".
    EXPECT_EQ(journal, "selfb belowb belowe belowb ") << "an unregistered claim neither swallows nor ends";
}

TEST_F(EventDispatcherTest, KeysGoToEveryKeyboardListenerInTouchOrderUntilStopped) {
    std::string keys;
    auto keyboard = [&](const std::string& name, bool stops) {
        auto* l = engine::EventListenerKeyboard::create();
        // `keys` is captured by reference, as the listeners share the one string, while `name` and
        // `stops` are copied because they end with the call that made the listener.
        l->onKeyReleased = [&keys, name, stops](engine::KeyCode code, engine::Event* event) {
            if (code == engine::KeyCode::BACK)
                keys += name + " ";
            if (stops)
                event->stopPropagation();
        };
        return l;
    };
    auto* low = Node::create();
    auto* high = Node::create();
    scene->addChild(low, 0);
    scene->addChild(high, 1);
    dispatcher().addEventListenerWithSceneGraphPriority(keyboard("low", false), low);
    dispatcher().addEventListenerWithSceneGraphPriority(keyboard("high", false), high);
    dispatcher().addEventListenerWithFixedPriority(keyboard("fixed", false), 1);
    backKey();
    EXPECT_EQ(keys, "high low fixed ");

    keys.clear();
    // Fixed priority -1 comes ahead of the scene graph, so stopping there silences "high", "low"
    // and "fixed" together.
    dispatcher().addEventListenerWithFixedPriority(keyboard("first", true), -1);
    backKey();
    EXPECT_EQ(keys, "first ");
}

// The claimer gets a cancel before the new beginning, so its begins and ends stay paired: "nb",
// then "nc nb" from the second press.
TEST_F(EventDispatcherTest, SecondBeganOfTheSameFingerCancelsTheFirst) {
    nodeWith(scene, 0, "n", true, true);
    press();
    press();
    EXPECT_EQ(journal, "nb nc nb ");
    EXPECT_EQ(countLog("began twice"), 1);
}

// A popup that closes quiets the touches for a moment: the gesture in progress is cancelled, a touch begun
// in that time is never heard (not even its end, after the time is up), keys go on, and then touches
// are delivered again.
TEST_F(EventDispatcherTest, AQuietTimeCancelsTheGestureAndDropsTouchesThatBeginInIt) {
    nodeWith(scene, 0, "A", true, true);
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](engine::KeyCode, engine::Event*) { journal += "key "; };
    dispatcher().addEventListenerWithSceneGraphPriority(keys, scene);

    press();
    // The cancel is delivered inside this call, with no frame in between, as the journal shows
    // right after it.
    dispatcher().quietTouches(0.3f);
    EXPECT_EQ(journal, "Ab Ac ");
    touch(TouchPhase::ENDED, 10, 10); // the rest of that gesture
    step(6);                          // 0.1 s
    press();                          // begins in the quiet time
    backKey();
    step(18); // 0.4 s: the quiet is over, the finger still down
    EXPECT_FALSE(dispatcher().isQuiet());
    // The quiet time is over, yet these stay unheard: the beginning at 0.1 s was dropped, so
    // nobody claimed this touch.
    touch(TouchPhase::MOVED, 12, 10);
    touch(TouchPhase::ENDED, 12, 10);
    EXPECT_EQ(journal, "Ab Ac key ");

    press();
    touch(TouchPhase::ENDED, 10, 10);
    EXPECT_EQ(journal, "Ab Ac key Ab Ae ");

    // A shorter quiet asked for meanwhile does not cut a longer one short.
    dispatcher().quietTouches(0.5f);
    dispatcher().quietTouches(0.1f);
    // 0.2 s lies past the shorter quiet and within the longer one. Had 0.1 s replaced 0.5 s, the
    // tap would add another "Ab Ae".
    step(12); // 0.2 s
    press();
    touch(TouchPhase::ENDED, 10, 10);
    EXPECT_EQ(journal, "Ab Ac key Ab Ae ");
}

} // namespace
