#include "engine/platform/Application.hpp"
#include "engine/platform/EngineReset.hpp"
#include "engine/platform/FrameLoop.hpp"
#include "engine/render/View.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Layer.hpp"
#include "engine/scene/Scene.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace engine;

class EmptyApp : public Application {
public:
    bool applicationDidFinishLaunching() override {
        Director::shared().getView()->setDesignResolutionSize(1024, 614, ResolutionPolicy::EXACT_FIT);
        Director::shared().runWithScene(Scene::create());
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

// A window frame loop on SDL's dummy video driver: real SDL events, no display needed.
class FrameLoopWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetEngineState();
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        FrameLoop::Options options;
        options.headless = false;
        loop_ = std::make_unique<FrameLoop>(options);
        if (!loop_->launch(app_))
            GTEST_SKIP() << "no dummy video driver";
        auto* listener = EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [this](Touch* touch, Event*) {
            began_ = touch->getLocation();
            phases_ += "began ";
            return true;
        };
        listener->onTouchEnded = [this](Touch*, Event*) { phases_ += "ended "; };
        listener->onTouchCancelled = [this](Touch*, Event*) { phases_ += "cancelled "; };
        Director::shared().getEventDispatcher().addEventListenerWithFixedPriority(listener, -1);
    }
    void TearDown() override {
        loop_.reset();
        resetEngineState();
    }
    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }
    static void pushWindowEvent(Uint8 what, int data1 = 0, int data2 = 0) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        event.window.data1 = data1;
        event.window.data2 = data2;
        push(event);
    }
    static void pushButton(Uint32 type, int x, int y) {
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        push(event);
    }

    EmptyApp app_;
    std::unique_ptr<FrameLoop> loop_;
    std::optional<Vec2> began_;
    std::string phases_;
};

// The picture is stretched onto the window whatever its size, so a click lands on the design point drawn
// under the pointer: the frame follows every resize.
TEST_F(FrameLoopWindowTest, ClickMapsToTheDesignPointDrawnUnderItAfterAResize) {
    struct Case {
        int width, height; // window size; 0 = as opened (1024 x 614)
        int px, py;        // pixel, origin top-left
        float x, y;        // design point, origin bottom-left
    };
    const Case cases[] = {
        {0, 0, 100, 14, 100, 600},       {2048, 1228, 200, 28, 100, 600}, {512, 614, 256, 307, 512, 307},
        {1280, 800, 1280, 800, 1024, 0}, {1024, 614, 0, 0, 0, 614},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        if (c.width > 0)
            pushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, c.width, c.height);
        pushButton(SDL_MOUSEBUTTONDOWN, c.px, c.py);
        pushButton(SDL_MOUSEBUTTONUP, c.px, c.py);
        began_.reset();
        loop_->stepFrame();
        ASSERT_TRUE(began_);
        EXPECT_NEAR(began_->x, c.x, 1e-3);
        EXPECT_NEAR(began_->y, c.y, 1e-3);
    }
}

// A press held while the window loses focus is cancelled, as a phone cancels touches when the app leaves the
// foreground; its late release is not a tap.
TEST_F(FrameLoopWindowTest, FocusLossCancelsAHeldPress) {
    pushButton(SDL_MOUSEBUTTONDOWN, 10, 10);
    loop_->stepFrame();
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    loop_->stepFrame();
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    pushButton(SDL_MOUSEBUTTONUP, 10, 10);
    loop_->stepFrame();
    EXPECT_EQ(phases_, "began cancelled ");
    pushButton(SDL_MOUSEBUTTONDOWN, 10, 10);
    pushButton(SDL_MOUSEBUTTONUP, 10, 10);
    loop_->stepFrame();
    EXPECT_EQ(phases_, "began cancelled began ended ");
}

// A window keeps its picture: a frame that would draw what it shows already is not drawn; a change in what
// is drawn, or a window that lost its picture (exposed, resized), is.
TEST_F(FrameLoopWindowTest, AStillFrameIsNotDrawnAgain) {
    loop_->stepFrame(); // the first scene starts
    auto* square = LayerColor::create(Color4B{255, 0, 0, 255}, 100, 100);
    Director::shared().getRunningScene()->addChild(square);
    struct Step {
        const char* what;
        std::function<void()> before;
        unsigned long drawn; // frames drawn after the step, counted from the step before the first
    };
    const Step steps[] = {
        {"the square appears", [] {}, 1},
        {"nothing changed", [] {}, 1},
        {"nothing changed again", [] {}, 1},
        {"the square moves", [square] { square->setPosition(10, 0); }, 2},
        {"it stays", [] {}, 2},
        {"its colour changes",
         [square] {
             square->setColor(Color3B{0, 255, 0});
         },
         3},
        {"the window is exposed", [this] { pushWindowEvent(SDL_WINDOWEVENT_EXPOSED); }, 4},
        {"the window is resized", [this] { pushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 480); }, 5},
        {"still again", [] {}, 5},
        {"the square goes", [square] { square->removeFromParent(); }, 6},
        {"an empty scene stays empty", [] {}, 6},
        {"drawing stops (the background)", [] { Director::shared().stopAnimation(); }, 6},
        {"exposed meanwhile, the picture comes back", [this] { pushWindowEvent(SDL_WINDOWEVENT_EXPOSED); },
         7},
        {"and stays", [] {}, 7},
    };
    const unsigned long before = loop_->framesDrawn();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        loop_->stepFrame();
        EXPECT_EQ(loop_->framesDrawn() - before, step.drawn);
    }
}

TEST_F(FrameLoopWindowTest, ClosingTheWindowEndsWithStatusZero) {
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    loop_->stepFrame();
    EXPECT_TRUE(loop_->finished());
    EXPECT_EQ(loop_->exitStatus(), 0);
}

} // namespace
