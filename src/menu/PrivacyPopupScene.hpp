#pragma once

#include "engine/scene/Layer.hpp"
#include "engine/scene/Scene.hpp"

namespace engine {
class Menu;
class Ref;
} // namespace engine

// The one-time consent scene: two rows (terms of service, privacy policy), each with a check box and a View
// button, and an Accept button that works only while both rows are checked. Accepting stores
// "isCheckPrivacy", fades to black and replaces the scene with the main menu.
class PrivacyPopupScene : public engine::Layer {
public:
    // The class's name in the trace (a dump's `cls`, a scene change's `to`).
    const char* className() const override { return "PrivacyPopupScene"; }

    static engine::Scene* createScene();
    bool init() override;

    void setUi();
    void setMenu();
    void menuButtonCallbacks(engine::Ref* sender);
    // Toggles the row whose highlight carries `formTag` (9 or 10).
    void clickTermBox(int formTag);
    // Opens the terms (6) or the privacy policy (7) in the host's web view.
    void clickViewBox(int viewTag);
    void clickAcceptButton();
    // Both rows checked.
    bool isCheckEnable() const;

    engine::Menu* consentMenu = nullptr;

private:
    engine::Node* popup() const;
    bool leaving_ = false;
};
