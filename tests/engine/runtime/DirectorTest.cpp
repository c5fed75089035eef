/*
 * Drives the Director frame by frame on a virtual clock and checks which scene runs, what its
 * layers were told, what the trace says and which pictures stay loaded. Layers write their
 * callbacks to a log shared through lifeLog, so tests can compare the exact order of events. A
 * replacement only takes effect in a later step, so tests look at the state both before and after
 * stepping. Sixty steps make one second, and the step counts are chosen from that. The picture
 * tests also draw each frame on an offscreen renderer, and the last test covers View's mapping
 * alone.
 */
#include "engine/runtime/Director.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/assets/PictureDecoder.hpp"
#include "engine/assets/PictureResidency.hpp"
#include "engine/assets/Texture.hpp"
#include "engine/base/Trace.hpp"
#include "engine/render/MediaTestFixtures.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/runtime/Clock.hpp"
#include "engine/runtime/TransitionFade.hpp"
#include "engine/scene/Label.hpp"
#include "engine/scene/Layer.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/Sprite.hpp"
#include "support/Harness.hpp"

#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Director;
using engine::Scene;

// Points to the running fixture's life vector. DirectorTest::SetUp sets it, which must happen
// before a layer enters, since the callbacks below write through it.
std::vector<std::string>* lifeLog = nullptr;

// A content layer that reports its life under its class name.
class TitleLayer : public engine::Layer {
public:
    static TitleLayer* create() { return engine::makeAutoreleased<TitleLayer>(); }
    const char* className() const override { return "TitleLayer"; }
    // This and the other callbacks log before calling the base class, so a layer's own line comes
    // ahead of whatever the base call sets off.
    void onEnter() override {
        lifeLog->push_back(std::string(tag()) + ".enter");
        Layer::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        lifeLog->push_back(std::string(tag()) + ".entered");
        Layer::onEnterTransitionDidFinish();
    }
    void onExit() override {
        lifeLog->push_back(std::string(tag()) + ".exit");
        Layer::onExit();
    }
    void cleanup() override {
        lifeLog->push_back(std::string(tag()) + ".cleanup");
        Layer::cleanup();
    }
    // The node's name as given by sceneWith; it tells apart two layers of the same class in the
    // log.
    const char* tag() const { return getName().c_str(); }
};

class PlayLayer : public TitleLayer {
public:
    // Needs its own create: the inherited one would make a TitleLayer.
    static PlayLayer* create() { return engine::makeAutoreleased<PlayLayer>(); }
    const char* className() const override { return "PlayLayer"; }
};

// Gtest builds a new fixture for each test, so life starts empty every time.
class DirectorTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        lifeLog = &life;
    }
    // The scene itself is a plain Scene; the trace names it by the class of the layer inside,
    // which is why the layer types override className. Nothing is logged until the Director enters
    // the scene.
    template <typename L> Scene* sceneWith(const std::string& name) {
        auto* scene = Scene::create();
        auto* layer = L::create();
        layer->setName(name);
        scene->addChild(layer);
        return scene;
    }
    std::vector<std::string> life;
};

TEST_F(DirectorTest, ReplaceIsTracedAtTheCallAndSwitchesOnTheNextFrame) {
    runScene(sceneWith<TitleLayer>("title"));
    Scene* next = sceneWith<PlayLayer>("play");
    // Drops the entries of title's own entrance, so that only the effects of the replacement are
    // compared.
    life.clear();
    Director::shared().replaceScene(next);
    auto scenes = traceEvents("scene");
    // The first scene is traced at time 0. One frame has passed by the second call, and 1/60 s is
    // written as 0.017.
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[0], R"({"t":0,"ev":"scene","to":"TitleLayer","transition":"none","duration":0})");
    EXPECT_EQ(scenes[1], R"({"t":0.017,"ev":"scene","to":"PlayLayer","transition":"none","duration":0})");
    EXPECT_TRUE(life.empty());
    EXPECT_NE(Director::shared().getRunningScene(), next);
    step();
    EXPECT_EQ(Director::shared().getRunningScene(), next);
    // Without a transition the old scene is left and cleaned up entirely before the new one
    // enters.
    EXPECT_EQ(life, (std::vector<std::string>{"title.exit", "title.cleanup", "play.enter", "play.entered"}));
}

TEST_F(DirectorTest, OfTwoReplacementsInOneFrameTheLaterWinsAndTheEarlierIsNeverEntered) {
    runScene(sceneWith<TitleLayer>("title"));
    Scene* earlier = sceneWith<TitleLayer>("earlier");
    Scene* later = sceneWith<PlayLayer>("later");
    life.clear();
    Director::shared().replaceScene(earlier);
    Director::shared().replaceScene(later);
    EXPECT_EQ(traceEvents("scene").size(), 3u); // both calls are traced where they are made
    step();
    EXPECT_EQ(Director::shared().getRunningScene(), later);
    // The earlier scene leaves no line at all, not even an exit or a cleanup.
    EXPECT_EQ(life,
              (std::vector<std::string>{"title.exit", "title.cleanup", "later.enter", "later.entered"}));
}

TEST_F(DirectorTest, FadeEntersTheNewSceneAtOnceAndSwitchesAfterItsDuration) {
    engine::RefPtr<Scene> first(sceneWith<TitleLayer>("title")); // held to look at it after it is dropped
    runScene(first.get());
    Scene* next = sceneWith<PlayLayer>("play");
    auto* playLayer = next->getChildren()[0];
    // 60 points in one second is one point per frame, so the position later tells how many frames
    // the action has run.
    playLayer->runAction(engine::MoveBy::create(1.0f, {60, 0}));
    life.clear();
    Director::shared().replaceScene(engine::TransitionFade::create(1.0f, next));
    EXPECT_EQ(traceEvents("scene").back(),
              R"({"t":0.017,"ev":"scene","to":"PlayLayer","transition":"fade","duration":1})");

    // One frame into the fade the new layer has entered, but "entered" waits until the transition
    // is over.
    step();
    EXPECT_EQ(life, (std::vector<std::string>{"play.enter"}));
    EXPECT_TRUE(first->isRunning()) << "the old scene stays for the first half";
    // 1 + 29 = 30 frames is half of the 60-frame fade, the point where the old scene is let go.
    step(29);
    EXPECT_FALSE(first->isRunning());
    EXPECT_EQ(life, (std::vector<std::string>{"play.enter", "title.exit", "title.cleanup"}));
    // 30 frames at one point each; the tolerance is less than one frame's move, so a late start
    // would fail.
    EXPECT_NEAR(playLayer->getPositionX(), 30, 0.5) << "the new scene's actions run from the start";
    EXPECT_NE(Director::shared().getRunningScene(), next);

    // Another 30 frames reach the full duration, and only now does next become the running scene.
    step(30);
    EXPECT_EQ(Director::shared().getRunningScene(), next);
    EXPECT_EQ(life.back(), "play.entered");
    EXPECT_EQ(std::count(life.begin(), life.end(), "play.enter"), 1) << "no second entry at the switch";
    // A few frames more make sure that the end of the transition does not take the new scene out
    // with it.
    step(5);
    EXPECT_TRUE(next->isRunning());
    EXPECT_EQ(std::count(life.begin(), life.end(), "play.exit"), 0);
}

TEST_F(DirectorTest, FadeDrawsTheOldSceneThenTheNewUnderTheColour) {
    // A scene whose layer records whether it drew.
    struct Marker : engine::Node {
        int* draws = nullptr;
        void draw(engine::Renderer&, const engine::AffineTransform&) override { ++*draws; }
    };
    int oldDraws = 0, newDraws = 0;
    auto makeScene = [](int* counter) {
        auto* scene = Scene::create();
        // A local struct without a create method, so the reference from new is handed to
        // autorelease and the scene keeps the marker as its child.
        auto* marker = new Marker();
        marker->draws = counter;
        marker->autorelease();
        scene->addChild(marker);
        return scene;
    };
    runScene(makeScene(&oldDraws));
    Director::shared().replaceScene(engine::TransitionFade::create(0.5f, makeScene(&newDraws)));
    auto renderer = engine::Renderer::createOffscreen({64, 64});
    ASSERT_TRUE(renderer);
    auto draw = [&] {
        renderer->beginFrame({1024, 614});
        Director::shared().drawScene(*renderer);
        renderer->endFrame();
    };
    // The fade lasts 30 frames with its middle at 15. Frame 5 falls in the first half and frame 25
    // in the second, and each draw must reach one of the two scenes only. Stepping does not draw,
    // so each counter rises only through draw().
    step(5);
    draw();
    EXPECT_EQ(oldDraws, 1);
    EXPECT_EQ(newDraws, 0);
    step(20);
    draw();
    EXPECT_EQ(oldDraws, 1);
    EXPECT_EQ(newDraws, 1);
}

TEST_F(DirectorTest, ReplacingDuringAFadeEndsBothOfItsScenes) {
    engine::RefPtr<Scene> first(sceneWith<TitleLayer>("title"));
    runScene(first.get());
    engine::RefPtr<Scene> second(sceneWith<PlayLayer>("play"));
    Director::shared().replaceScene(engine::TransitionFade::create(1.0f, second.get()));
    // Ten of 60 frames: the old scene is still running and the new one has already entered, so
    // both have to be ended.
    step(10);
    Scene* third = sceneWith<TitleLayer>("again");
    Director::shared().replaceScene(third);
    step();
    EXPECT_EQ(Director::shared().getRunningScene(), third);
    EXPECT_FALSE(first->isRunning());
    EXPECT_FALSE(second->isRunning());
    // Well past the 60 frames the fade would have taken; a fade still at work would have switched
    // to second by now.
    step(120);
    EXPECT_EQ(Director::shared().getRunningScene(), third);
}

TEST_F(DirectorTest, NullScenesAreRefusedWithALogLine) {
    Director::shared().runWithScene(nullptr);
    Director::shared().replaceScene(nullptr);
    EXPECT_EQ(engine::TransitionFade::create(1, nullptr), nullptr);
    step();
    EXPECT_EQ(Director::shared().getRunningScene(), nullptr);
    EXPECT_TRUE(traceEvents("scene").empty());
    // One line for each of the two Director calls; the refused fade adds none with this text.
    EXPECT_EQ(countLog("scene is null"), 2);
}

TEST_F(DirectorTest, TimeAndVirtualClockAdvanceWithTheFrames) {
    step(60);
    EXPECT_NEAR(Director::shared().getTotalTime(), 1.0, 1e-5);
    EXPECT_EQ(Director::shared().getFrameCount(), 60u);
    // Set after one second has passed, yet the result is 1001: the epoch is the time at virtual
    // zero and the elapsed second is added to it.
    engine::setVirtualEpoch(1000);
    EXPECT_NEAR(engine::currentTimeSeconds(), 1001.0, 1e-5);
    engine::trace(engine::TraceEvent("flush"));
    EXPECT_EQ(traceLines().back(), R"({"t":1,"ev":"flush"})");
}

// The pictures of the live scenes as the frame loop handles them before each drawn frame, on an offscreen
// renderer: decoded (on the main thread, so the test waits for nothing) and uploaded ahead, then drawn.
class DirectorPicturesTest : public DirectorTest {
protected:
    // The worker count goes to zero before any picture is asked for. AssetDir then moves the asset
    // root and empties the caches, so the pictures written next are the ones found.
    void SetUp() override {
        DirectorTest::SetUp();
        engine::PictureDecoder::shared().setWorkerCount(0);
        assets = std::make_unique<mediatest::AssetDir>();
        for (const char* file : {"shared.png", "first.png", "only-first.png", "second.png"})
            assets->writeSolidPng(file, 64, 32, mediatest::RED);
        renderer = engine::Renderer::createOffscreen({64, 64});
        ASSERT_TRUE(renderer);
    }
    // Scenes and textures go while the renderer is still alive. The decoder is shared by the whole
    // process, so its worker count is put back for later tests.
    void TearDown() override {
        Director::shared().reset();
        engine::TextureCache::shared().removeAllTextures();
        engine::PictureDecoder::shared().setWorkerCount(engine::PictureDecoder::defaultWorkerCount());
        DirectorTest::TearDown();
    }
    Scene* sceneOf(std::initializer_list<const char*> files) {
        auto* scene = Scene::create();
        for (const char* file : files)
            scene->addChild(engine::Sprite::create(file));
        return scene;
    }
    // Repeats until neither call reports more work. Because of the short circuit, prepareAhead is
    // asked only in a pass where no decoded picture was left to upload.
    void prepareFrame() {
        Director::shared().decodeAhead();
        while (engine::PictureResidency::shared().uploadOneDecoded(renderer->sdlRenderer()) ||
               Director::shared().prepareAhead(*renderer)) {
        }
    }
    void drawFrame() {
        prepareFrame();
        renderer->beginFrame({1024, 614});
        Director::shared().drawScene(*renderer);
        renderer->endFrame();
    }
    // Steps `frames` frames, each drawn.
    void play(int frames) {
        for (int i = 0; i < frames; ++i) {
            step();
            drawFrame();
        }
    }
    // Null when the picture is not in the cache, which is how the tests see that it was dropped.
    engine::Texture* cached(const char* file) {
        return engine::TextureCache::shared().getTextureForKey(file);
    }

    std::unique_ptr<mediatest::AssetDir> assets;
    std::unique_ptr<engine::Renderer> renderer;
};

// When a scene goes (at once, or half-way through a fade, when it stops being drawn), the pictures only it
// held drop their pixels and leave the cache unless something else holds them; what the next scene
// shows too stays uploaded.
TEST_F(DirectorPicturesTest, AScenesPicturesGoWithItAndTheOnesTheNextSceneSharesStay) {
    for (bool fade : {false, true}) {
        SCOPED_TRACE(fade ? "fade" : "at once");
        runScene(sceneOf({"shared.png", "first.png", "only-first.png"}));
        drawFrame();
        // These two references outlive the scene. Nothing here holds only-first.png, so that one
        // can leave the cache.
        engine::RefPtr<engine::Texture> shared(cached("shared.png"));
        engine::RefPtr<engine::Texture> first(cached("first.png")); // held here, as a sprite frame would
        ASSERT_TRUE(shared && first && cached("only-first.png"));
        EXPECT_TRUE(shared->holdsPixels());
        EXPECT_TRUE(first->holdsPixels());

        Scene* next = sceneOf({"shared.png", "second.png"});
        Director::shared().replaceScene(fade ? static_cast<Scene*>(engine::TransitionFade::create(0.5f, next))
                                             : next);
        // No step has been taken, so the replacement is still pending and the old scene is drawn;
        // the new scene's pictures are uploaded all the same.
        drawFrame();
        EXPECT_FALSE(cached("second.png")->needsUpload(renderer->sdlRenderer()))
            << "uploaded before the scene's first frame";
        // The fade is 30 frames long with its middle at 15: after 10 frames the old scene is still
        // shown, after 20 it is gone.
        if (fade) {
            play(10);
            EXPECT_TRUE(first->holdsPixels()) << "still drawn in the first half";
            play(10);
        } else {
            play(1);
        }
        // Dropping pixels and leaving the cache are separate: the reference keeps the texture
        // object cached but does not save its pixels.
        EXPECT_FALSE(first->holdsPixels());
        EXPECT_EQ(cached("first.png"), first.get()) << "held elsewhere, it stays cached";
        EXPECT_EQ(cached("only-first.png"), nullptr);
        EXPECT_TRUE(shared->holdsPixels());
        EXPECT_FALSE(shared->needsUpload(renderer->sdlRenderer()));
        EXPECT_EQ(engine::PictureResidency::shared().decodedCopies(), 0u);
        // The second round uses the same file names, so it must start without the first round's
        // scenes and textures.
        Director::shared().reset();
        engine::TextureCache::shared().removeAllTextures();
    }
}

// Within a scene, a part that went away (a stage's layer, a closed popup) lets its pictures go after two
// seconds without a live node holding or drawing them; the ones still shown keep theirs.
TEST_F(DirectorPicturesTest, PicturesNoLiveNodeHoldsForTwoSecondsDropTheirPixels) {
    Scene* scene = sceneOf({"shared.png", "first.png"});
    runScene(scene);
    drawFrame();
    engine::RefPtr<engine::Texture> kept(cached("shared.png"));
    engine::RefPtr<engine::Texture> gone(cached("first.png"));
    // Children follow the order of the file list, so index 1 is first.png.
    scene->getChildren()[1]->removeFromParent();
    // 110 frames are about 1.83 s, just short of the two seconds; the 20 below make 130, about
    // 2.17 s. The test's own reference to the texture is no live node and does not hold the
    // pixels.
    play(110);
    EXPECT_TRUE(gone->holdsPixels()) << "a part shown again soon after still finds its pictures";
    play(20);
    EXPECT_FALSE(gone->holdsPixels());
    EXPECT_TRUE(kept->holdsPixels());
}

// The labels of a scene that a fade brings in are made before its first frame, while the old scene shows.
TEST_F(DirectorPicturesTest, AFadesIncomingLabelsAreMadeBeforeItsFirstFrame) {
    runScene(sceneOf({"shared.png"}));
    drawFrame();
    Scene* next = sceneOf({"second.png"});
    // The sprites are made before this call, as their pictures lie in the temporary root that it
    // replaces.
    engine::FileUtils::shared().setAssetRoot(HABIT_ASSETS_DIR); // for the game's font
    auto* label = engine::Label::createWithTTF("Let's brush!", "font/BMJUA_ttf.ttf", 30);
    ASSERT_NE(label, nullptr);
    next->addChild(label);
    Director::shared().replaceScene(engine::TransitionFade::create(1.0f, next));
    // Neither creating the label nor asking for the replacement draws its text yet.
    EXPECT_EQ(label->getTexture(), nullptr);
    play(2);
    EXPECT_NE(label->getTexture(), nullptr) << "made in the first half, before the label is drawn";
}

TEST(View, MapsFramePixelsToDesignPoints) {
    engine::View exact;
    exact.setFrameSize(2048, 614);
    exact.setDesignResolutionSize(1024, 614, engine::ResolutionPolicy::EXACT_FIT);
    EXPECT_EQ(exact.getVisibleSize(), engine::Size(1024, 614));
    // 2048 / 1024 = 2 across and 614 / 614 = 1 down: EXACT_FIT stretches each axis on its own.
    EXPECT_FLOAT_EQ(exact.getScaleX(), 2);
    EXPECT_FLOAT_EQ(exact.getScaleY(), 1);
    engine::Vec2 p = exact.framePixelToDesign({2048, 0}); // top-right pixel
    EXPECT_FLOAT_EQ(p.x, 1024);
    EXPECT_FLOAT_EQ(p.y, 614);
    // The way back: x 512 * 2 = 1024, and design y 0, the bottom, is frame row 614.
    engine::Vec2 back = exact.designToFramePixel({512, 0});
    EXPECT_FLOAT_EQ(back.x, 1024);
    EXPECT_FLOAT_EQ(back.y, 614);

    engine::View showAll;
    showAll.setFrameSize(2048, 614);
    // SHOW_ALL uses the smaller scale, 1, on both axes. The design is then 1024 pixels wide in a
    // 2048 frame, which leaves (2048 - 1024) / 2 = 512 on each side.
    showAll.setDesignResolutionSize(1024, 614, engine::ResolutionPolicy::SHOW_ALL);
    engine::Vec2 left = showAll.framePixelToDesign({512, 614}); // the left border ends at pixel 512
    EXPECT_FLOAT_EQ(left.x, 0);
    EXPECT_FLOAT_EQ(left.y, 0);
}

} // namespace
