#pragma once

#include "engine/scene/Layer.hpp"

#include <functional>
#include <string>

namespace engine {
class Menu;
class Ref;
} // namespace engine

enum E_CATEGORY { CATEGORY_ONE = 0, CATEGORY_THREE = 1 };

// The settings popup: dimmed screen, a picture with two entries (language switch 0, privacy policy 2) and
// a close button (100). It reports the pressed entry to its owner; the language entry and the close button
// also close it, the privacy entry leaves it open. Made by `create` (autoreleased).
class OptionPopup : public engine::Layer {
public:
    // The class's name in the trace (a dump's `cls`, a scene change's `to`).
    const char* className() const override { return "OptionPopup"; }

    static OptionPopup* create(E_CATEGORY selector, std::function<void(int)> callback);
    ~OptionPopup() override;

    void setUIThree();
    void makeBlockMenu();
    void createCloseButton();
    void callbackMenuButtons(engine::Ref* sender);

    std::function<void(int)> answerCallback;
    E_CATEGORY layoutSelector = CATEGORY_THREE;
    std::string backgroundPath;
    engine::LayerColor* dimLayer = nullptr;
    engine::Menu* entryMenu = nullptr;

protected:
    OptionPopup(E_CATEGORY selector, std::function<void(int)> callback);

private:
    engine::Node* popupPicture_ = nullptr;
};
