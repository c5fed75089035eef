#pragma once

#include "support/Harness.hpp"

#include "app/Util.hpp"
#include "game/BrushTeethLayer.hpp"
#include "game/GameHabitCharacter.hpp"

#include "engine/runtime/Director.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/Skeleton.hpp"

#include <string>

// A headless game scene as the main menu starts it, with helpers that play it like a child.
class GameFixture : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Util* util = Util::shared();
        util->gameKind = 5;
        util->gameId = 0;
        util->habitType = 1;
    }

    GameHabitCharacter* startScene() {
        runScene(GameHabitCharacter::createScene());
        game = dynamic_cast<GameHabitCharacter*>(
            engine::Director::shared().getRunningScene()->getChildren().at(0));
        return game;
    }
    // From the opening to the first stage: the picture is tappable after 1 s, the curtain takes 1 s and the
    // host's check starts the stage within 0.1 s.
    void playToFirstStage() {
        advance(1.05);
        tap(512, 307);
        advance(1.25);
    }
    BrushTeethLayer* stage() const {
        engine::Layer* container = game->stageLayers[game->stageIndex];
        return container ? dynamic_cast<BrushTeethLayer*>(container->getChildByTag(0)) : nullptr;
    }
    engine::Vec2 introPoint() const { return stage()->introCharacter->getPosition(); }
    engine::Vec2 bodyPoint() const { return stage()->brushCharacter->getPosition(); }
    // Waits (up to `seconds`) until the wake-up animation has finished.
    void waitWhileCharacterBusy(double seconds = 5) {
        for (int i = 0; i < seconds * 60 && stage()->isCharacterBusy; ++i)
            step();
    }
    // Three taps on the character, each after the previous animation, then the slide to the second scene.
    void wake() {
        for (int i = 0; i < 3; ++i) {
            advance(0.15);
            tap(introPoint().x, introPoint().y);
            waitWhileCharacterBusy();
        }
        step();
        advance(2.05);
    }
    // Holds the brush on the character and scrubs until the gauge is full.
    void brushToFull() {
        engine::Vec2 body = bodyPoint();
        advance(0.15);
        touch(TouchPhase::BEGAN, body.x, body.y);
        for (int i = 0; i < 400 && !stage()->isBrushDone; ++i)
            touch(TouchPhase::MOVED, body.x + (i % 2 ? 10.0f : -10.0f), body.y);
        step();
        touch(TouchPhase::ENDED, body.x, body.y);
    }
    // Carries the cup onto the character and holds it there until the foam is gone.
    void rinse() {
        advance(0.15);
        touch(TouchPhase::BEGAN, 900, 200);
        touch(TouchPhase::MOVED, bodyPoint().x, bodyPoint().y);
        for (int i = 0; i < 200 && stage()->step == BrushTeethLayer::Step::Rinse; ++i)
            step();
        touch(TouchPhase::ENDED, bodyPoint().x, bodyPoint().y);
    }

    // Trace lines that play `file`.
    int plays(const std::string& file) const {
        int count = 0;
        for (const std::string& line : traceEvents("sound"))
            if (line.find("\"op\":\"play\"") != std::string::npos &&
                line.find("\"file\":\"" + file + "\"") != std::string::npos)
                ++count;
        return count;
    }

    GameHabitCharacter* game = nullptr;
};
