#pragma once

#include "engine/scene/Layer.hpp"

#include <string>

namespace engine {
class Menu;
class Ref;
} // namespace engine

// Promotes one of the publisher's apps from Util::popupInfos, in rotation: each showing takes the record at
// the stored index and advances it. Close (100) just closes; the store button (10) reports the click,
// opens the store page and closes. Made by `create` (autoreleased).
class AdAppPopup : public engine::Layer {
public:
    // The class's name in the trace (a dump's `cls`, a scene change's `to`).
    const char* className() const override { return "AdAppPopup"; }

    static AdAppPopup* create();

    void setPopupInfo();
    void makeBlockMenu();
    void setUi();
    void menuButtonCallback(engine::Ref* sender);
    void moveAppStore(const std::string& package);

    engine::LayerColor* blockLayer = nullptr;
    engine::Menu* buttonMenu = nullptr;
    std::string imageFile;
    std::string storePackage;
    std::string promoText;

protected:
    AdAppPopup();
};
