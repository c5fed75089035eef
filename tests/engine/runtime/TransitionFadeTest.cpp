// What a fade does to input: from its start to its end no touch or key reaches either scene.
#include "engine/runtime/TransitionFade.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Scene.hpp"
#include "support/Harness.hpp"

#include <string>

namespace {

using engine::Director;
using engine::KeyCode;
using engine::Scene;
using TouchPhase = engine::EventDispatcher::TouchPhase;

constexpr int kFadeFrames = 60; // the fades of the game last 1 s

class TransitionFadeTest : public test::HeadlessTest {
protected:
    // A scene whose full-screen node claims every touch and hears every key; each event is written into the
    // journal as "<name><b|m|e|c>" for touches and "<name>K+" / "<name>K-" for key presses and releases.
    Scene* listeningScene(const std::string& name) {
        auto* scene = Scene::create();
        auto* node = engine::Node::create();
        scene->addChild(node);
        auto* touches = engine::EventListenerTouchOneByOne::create();
        touches->setSwallowTouches(true);
        touches->onTouchBegan = [this, name](engine::Touch*, engine::Event*) {
            journal += name + "b ";
            return true;
        };
        touches->onTouchMoved = [this, name](engine::Touch*, engine::Event*) { journal += name + "m "; };
        touches->onTouchEnded = [this, name](engine::Touch*, engine::Event*) { journal += name + "e "; };
        touches->onTouchCancelled = [this, name](engine::Touch*, engine::Event*) { journal += name + "c "; };
        auto* keys = engine::EventListenerKeyboard::create();
        keys->onKeyPressed = [this, name](KeyCode, engine::Event*) { journal += name + "K+ "; };
        keys->onKeyReleased = [this, name](KeyCode, engine::Event*) { journal += name + "K- "; };
        auto& dispatcher = Director::shared().getEventDispatcher();
        dispatcher.addEventListenerWithSceneGraphPriority(touches, node);
        dispatcher.addEventListenerWithSceneGraphPriority(keys, node);
        return scene;
    }
    // Input goes through the frame loop's queue, as the program's does: delivered at the next frame's start.
    void queue(TouchPhase phase, float x = 100, float y = 100) { frameLoop().queueTouch(phase, 0, {x, y}); }
    void queueKey(bool pressed) { frameLoop().queueKey(KeyCode::BACK, pressed); }
    bool fading() const {
        return dynamic_cast<engine::TransitionFade*>(Director::shared().getRunningScene());
    }
    // Steps until the fade has handed over to its scene (bounded, in case it never does).
    void finishFade() {
        for (int i = 0; i < 2 * kFadeFrames && fading(); ++i)
            step();
    }

    std::string journal;
};

TEST_F(TransitionFadeTest, NoTouchOrKeyReachesEitherSceneWhileAFadeRuns) {
    enum class Kind { BackKey, Tap, DragBegunBefore, TouchEndedDuring, TouchEndedAfter, KeyReleasedAfter };
    struct Case {
        const char* name;
        Kind kind;
        const char* duringFade; // what the scenes hear from the fade's start to the control input after it
    };
    const Case cases[] = {
        {"back key", Kind::BackKey, ""},
        {"tap", Kind::Tap, ""},
        {"drag begun before, moved during, lifted after", Kind::DragBegunBefore, "oldc "},
        {"touch begun before, lifted during", Kind::TouchEndedDuring, "oldc "},
        {"touch begun during, lifted after", Kind::TouchEndedAfter, ""},
        {"key pressed during, released after", Kind::KeyReleasedAfter, ""},
    };
    // Frames after the fade's start: the first, either side of the half-way switch, the last.
    const int moments[] = {1, kFadeFrames / 2 - 2, kFadeFrames / 2 + 2, kFadeFrames - 1};

    for (const Case& c : cases) {
        for (int moment : moments) {
            SCOPED_TRACE(std::string(c.name) + " at frame " + std::to_string(moment));
            Director::shared().reset();
            runScene(listeningScene("old"));
            if (c.kind == Kind::DragBegunBefore || c.kind == Kind::TouchEndedDuring) {
                queue(TouchPhase::BEGAN);
                step();
            }
            ASSERT_EQ(journal,
                      c.kind == Kind::DragBegunBefore || c.kind == Kind::TouchEndedDuring ? "oldb " : "");
            journal.clear();

            Director::shared().replaceScene(engine::TransitionFade::create(1.0f, listeningScene("new")));
            step(); // the fade starts
            step(moment - 1);
            ASSERT_TRUE(fading());
            switch (c.kind) {
            case Kind::BackKey:
                queueKey(true);
                queueKey(false);
                break;
            case Kind::Tap:
                queue(TouchPhase::BEGAN);
                step();
                queue(TouchPhase::ENDED);
                break;
            case Kind::DragBegunBefore:
                queue(TouchPhase::MOVED, 120, 110);
                step();
                queue(TouchPhase::MOVED, 140, 120);
                break;
            case Kind::TouchEndedDuring:
                queue(TouchPhase::ENDED);
                break;
            case Kind::TouchEndedAfter:
                queue(TouchPhase::BEGAN);
                break;
            case Kind::KeyReleasedAfter:
                queueKey(true);
                break;
            }
            step();
            finishFade();
            ASSERT_FALSE(fading());
            // What was still held down when the fade ended is let go now.
            if (c.kind == Kind::DragBegunBefore || c.kind == Kind::TouchEndedAfter) {
                queue(TouchPhase::MOVED, 150, 130);
                queue(TouchPhase::ENDED, 150, 130);
            }
            if (c.kind == Kind::KeyReleasedAfter)
                queueKey(false);
            step();
            EXPECT_EQ(journal, c.duringFade);

            // Once the fade is over, input reaches the new scene again.
            journal.clear();
            queue(TouchPhase::BEGAN);
            queueKey(true);
            queueKey(false);
            step();
            queue(TouchPhase::ENDED);
            step();
            EXPECT_EQ(journal, "newb newK+ newK- newe ");
            journal.clear();
        }
    }
}

TEST_F(TransitionFadeTest, InputFlowsAgainWhenAFadeIsCutShort) {
    enum class Cut { ByAScene, ByAnotherFade, ByAReset };
    for (Cut cut : {Cut::ByAScene, Cut::ByAnotherFade, Cut::ByAReset}) {
        SCOPED_TRACE(static_cast<int>(cut));
        Director::shared().reset();
        runScene(listeningScene("old"));
        Director::shared().replaceScene(engine::TransitionFade::create(1.0f, listeningScene("mid")));
        step(10);
        ASSERT_TRUE(fading());
        switch (cut) {
        case Cut::ByAScene:
            Director::shared().replaceScene(listeningScene("new"));
            step();
            break;
        case Cut::ByAnotherFade:
            Director::shared().replaceScene(engine::TransitionFade::create(1.0f, listeningScene("new")));
            step();
            // The first fade ends inside the second one; input stays held until the second one is over.
            step(kFadeFrames / 2 + 2);
            ASSERT_TRUE(fading());
            queueKey(true);
            queueKey(false);
            step();
            EXPECT_EQ(journal, "");
            finishFade();
            break;
        case Cut::ByAReset:
            Director::shared().reset();
            runScene(listeningScene("new"));
            break;
        }
        ASSERT_FALSE(fading());
        journal.clear();
        queue(TouchPhase::BEGAN);
        queueKey(true);
        queueKey(false);
        step();
        EXPECT_EQ(journal, "newb newK+ newK- ");
        journal.clear();
    }
}

} // namespace
