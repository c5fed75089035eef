#pragma once

#include "engine/scene/Layer.hpp"

#include <functional>

namespace engine {
class Menu;
class Ref;
} // namespace engine

enum E_POPUP { NETWORK_ERROR = 0, MAINTENANCE = 1 };

// The modal service notice (network error or maintenance): dimmed screen, picture, icon, bilingual message
// and one confirm button whose press is reported with 0 before the popup removes itself.
// Made by `create` (autoreleased); the creator positions it and adds it to its scene.
class CommonPopup : public engine::Layer {
public:
    // The class's name in the trace (a dump's `cls`, a scene change's `to`).
    const char* className() const override { return "CommonPopup"; }

    static CommonPopup* create(E_POPUP kind, std::function<void(int)> callback);

    // The dimming layer with eight full-screen touch-swallowing menus.
    void makeBlockMenu();
    void callbackMenuButtons(engine::Ref* sender);

    std::function<void(int)> resultHandler;
    engine::LayerColor* blockLayer = nullptr;
    engine::Menu* buttonMenu = nullptr;
    bool isWidth1024 = false;
    E_POPUP popupKind = NETWORK_ERROR;

protected:
    CommonPopup(E_POPUP kind, std::function<void(int)> callback);

private:
    void setNetworkErrorUI();
    void setMaintanenceUI();
    void buildLayout(const char* folder, const char* icon, float iconY, float messageY,
                     const std::string& message, const std::string& dateText, const std::string& buttonText);
};
