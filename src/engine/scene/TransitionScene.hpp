#pragma once

#include "engine/scene/Scene.hpp"

namespace engine {

// A scene that replaces the running one over time (TransitionFade) and stands for the scene it brings in:
// input reaches the incoming scene's nodes through it.
class TransitionScene : public Scene {
public:
    // The scene that runs once the transition is done.
    virtual Scene* getInScene() const = 0;
    const TransitionScene* asTransition() const override { return this; }
};

} // namespace engine
