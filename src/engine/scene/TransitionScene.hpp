#pragma once

#include "engine/scene/Scene.hpp"

namespace engine {

// A scene that replaces the running one over time (TransitionFade) and stands for the scene it brings in:
// input reaches the incoming scene's nodes through it.
class TransitionScene : public Scene {
public:
    // The scene that runs once the transition is done.
    virtual Scene* getInScene() const = 0;
    // How long it takes, in seconds, and its name in a scene change's trace line ("fade").
    virtual float getDuration() const = 0;
    virtual const char* traceName() const = 0;
    const TransitionScene* asTransition() const override { return this; }
};

} // namespace engine
