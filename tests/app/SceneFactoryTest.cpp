/*
 * Checks that the factory keeps its three scene builders apart and copes with an empty entry. One
 * table pairs each entry's setter with its creator, and the first test runs the same steps over
 * all of them; the second lets the splash meet an empty entry. The builders are process-wide
 * state, so each round clears them first.
 */
#include "app/SceneFactory.hpp"
#include "app/LogoScene.hpp"
#include "app/Util.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Scene.hpp"
#include "support/Harness.hpp"

namespace {

using engine::Scene;

class SceneFactoryTest : public test::HeadlessTest {};

// One entry of the factory: how it is set, how it is asked for, and what it logs when it is empty.
struct Entry {
    const char* name;
    void (*set)(SceneFactory::Builder);
    Scene* (*create)();
};

const Entry kEntries[] = {
    {"main scene", &SceneFactory::setMainScene, &SceneFactory::createMainScene},
    {"consent scene", &SceneFactory::setConsentScene, &SceneFactory::createConsentScene},
    {"game scene", &SceneFactory::setGameScene, &SceneFactory::createGameScene},
};

TEST_F(SceneFactoryTest, EachEntryBuildsWithItsOwnBuilderAndAnEmptyOneLogsAndGivesNull) {
    for (const Entry& entry : kEntries) {
        SCOPED_TRACE(entry.name);
        SceneFactory::clear();
        clearTrace();
        Scene* built = nullptr;
        // The builder notes the scene it made, so equal pointers prove that the factory returned
        // that very scene.
        entry.set([&built] { return built = Scene::create(); });
        Scene* scene = entry.create();
        EXPECT_NE(scene, nullptr);
        EXPECT_EQ(scene, built);
        for (const Entry& other : kEntries) {
            if (&other != &entry) {
                EXPECT_EQ(other.create(), nullptr) << other.name << " is still empty";
            }
        }
        // One line comes from each of the other two entries; the filled one must log nothing.
        EXPECT_EQ(countLog("SceneFactory: no"), 2);

        // Emptied while `built` is still in scope, as the builder holds a reference to it.
        entry.set(nullptr);
        clearTrace();
        EXPECT_EQ(entry.create(), nullptr);
        EXPECT_EQ(countLog(std::string("SceneFactory: no ") + entry.name + " is registered"), 1);
    }
}

// The splash asks the factory for its follower at 4.0 s; without one it logs, stays and the frames go on.
TEST_F(SceneFactoryTest, TheSplashStaysWhenItsFollowerIsNotRegistered) {
    for (bool consented : {false, true}) {
        SCOPED_TRACE(consented ? "consented" : "first launch");
        engine::Director::shared().reset();
        SceneFactory::clear();
        engine::Settings::shared().setBoolForKey("isCheckPrivacy", consented);
        Util::shared()->init();
        clearTrace();
        runScene(LogoScene::createScene());
        Scene* splash = engine::Director::shared().getRunningScene();
        // Runs half a second beyond the handover at 4.0 s, so a request repeated in later frames
        // would show up as a second log line.
        advance(4.5);
        EXPECT_EQ(countLog(consented ? "SceneFactory: no main scene is registered"
                                     : "SceneFactory: no consent scene is registered"),
                  1);
        EXPECT_EQ(countLog("Director::replaceScene: scene is null"), 1);
        EXPECT_EQ(engine::Director::shared().getRunningScene(), splash);
        EXPECT_EQ(traceEvents("scene").size(), 1u) << "only the splash itself was run";
    }
}

} // namespace
