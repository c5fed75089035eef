#pragma once

#include "engine/scene/Layer.hpp"
#include "engine/scene/Scene.hpp"

// The habit game scene: chooses the character pair, plays the opening, runs the stages one after another
// and shows the ending.
class GameHabitCharacter : public engine::Layer {
public:
    // An engine scene holding a new GameHabitCharacter.
    static engine::Scene* createScene();
    static GameHabitCharacter* create();
    bool init() override;
};
