#pragma once

#include "engine/scene/Layer.hpp"
#include "engine/scene/Scene.hpp"

// The main menu: background with the title character, the start bar, the header and the start-up flow.
class MainScene : public engine::Layer {
public:
    // A scene holding one MainScene layer (the scene stays empty when init fails).
    static engine::Scene* createScene();
    bool init() override;
};
