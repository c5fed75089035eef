#pragma once

#include "engine/scene/Layer.hpp"
#include "engine/scene/Scene.hpp"

// The one-time consent scene for the terms of service and the privacy policy.
class PrivacyPopupScene : public engine::Layer {
public:
    static engine::Scene* createScene();
    bool init() override;
};
