#pragma once

#include "engine/scene/Layer.hpp"

namespace engine {
class Scene;
}

// The splash: the maker's picture fading in from black and out again with the jingle, then the consent
// scene (until consent was given) or the main scene at 4.0 s.
class LogoScene : public engine::Layer {
public:
    // The class's name in the trace (a dump's `cls`, a scene change's `to`).
    const char* className() const override { return "LogoScene"; }

    // A new scene holding one LogoScene.
    static engine::Scene* createScene();
    static LogoScene* create();
    bool init() override;
};
