/*
 * Builds the settings popup in its constructor and routes its button presses by tag. The backdrop
 * and panel come first, since the button menu, the entries and the close button are all attached
 * to the panel. Entry buttons carry the number the owner is told, so a tag is both the switch
 * label and the reported answer. Closing without a choice is not reported.
 */
#include "ui/OptionPopup.hpp"

#include "engine/assets/Settings.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Label.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/Sprite.hpp"
#include "ui/PopupFrame.hpp"
#include "ui/ScaleMenuItem.hpp"
#include "ui/UiSound.hpp"

#include <cstdio>

namespace {
constexpr const char* kFolder = "common/img/popup/option/";

// The buffer holds 255 characters and the terminator. The folder takes 24 of them, so a file name
// of up to 231 characters fits; a longer one is cut off.
std::string optionPath(const char* file) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s%s", kFolder, file);
    return buffer;
}
} // namespace

OptionPopup* OptionPopup::create(E_CATEGORY selector, std::function<void(int)> callback) {
    return engine::makeAutoreleased(new OptionPopup(selector, std::move(callback)), [](OptionPopup&) {});
}

// `backgroundPath` must be filled before setUIThree, which loads the panel from it through
// makeBlockMenu.
OptionPopup::OptionPopup(E_CATEGORY selector, std::function<void(int)> callback)
    : answerCallback(std::move(callback)), layoutSelector(selector) {
    engine::Layer::init();
    // Only the three-entry layout exists; every selector builds it.
    backgroundPath = optionPath("popup_back_5.png");
    setUIThree();
}

OptionPopup::~OptionPopup() = default;

// Sets `popupPicture_` only when the panel could be loaded. setUIThree takes a null there as the
// sign to stop, which leaves just the dimmed backdrop.
void OptionPopup::makeBlockMenu() {
    dimLayer = addModalBackdrop(this);
    const engine::Size win = engine::Director::shared().getWinSize();

    engine::Sprite* picture = engine::Sprite::create(backgroundPath);
    if (!picture)
        return;
    picture->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    picture->setTag(1);
    picture->setPosition(engine::Vec2(win.width / 2, win.height / 2));
    dimLayer->addChild(picture, 1);
    popupPicture_ = picture;
}

void OptionPopup::setUIThree() {
    makeBlockMenu();
    if (!popupPicture_)
        return;
    // The menu must exist before createCloseButton, which adds its button to it.
    entryMenu = addButtonMenu(popupPicture_, 4);
    createCloseButton();

    bool korean = engine::Settings::shared().getIntegerForKey("is_korean", 0) == 1;
    struct Entry {
        int index;
        const char* icon;
        float x;
        const char* text;
    };
    // The language icon shows the language a press would switch to: with Korean active it is the
    // `en` picture. The indexes 0 and 2 become button tags and must match the cases in
    // callbackMenuButtons.
    const Entry entries[] = {
        {0, korean ? "icon_setup_language_en.png" : "icon_setup_language_kr.png", 133,
         korean ? "언어" : "Language"},
        {2, "icon_setup_privacy.png", 535, korean ? "개인정보방침" : "Privacy Policy"},
    };
    for (const Entry& entry : entries) {
        // The icon is plain decoration above its button; if its picture is missing, the button is
        // still made.
        if (engine::Sprite* icon = engine::Sprite::create(optionPath(entry.icon))) {
            icon->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
            icon->setPosition(engine::Vec2(entry.x, 203));
            popupPicture_->addChild(icon, 2);
        }
        auto* button = ScaleMenuItem::create(optionPath("button.png"),
                                             [this](engine::Ref* sender) { callbackMenuButtons(sender); });
        button->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        button->setPosition(engine::Vec2(entry.x, 99));
        button->setTag(entry.index);
        entryMenu->addChild(button);
        if (engine::Label* label = engine::Label::createWithTTF(entry.text, kPopupFont, 22)) {
            label->setTextColor(engine::Color4B{72, 42, 20, 255});
            label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
            label->setPosition(
                engine::Vec2(button->getContentSize().width / 2, button->getContentSize().height / 2));
            button->addChild(label);
        }
    }
}

void OptionPopup::createCloseButton() {
    const engine::Size size = popupPicture_->getContentSize();
    auto* close = ScaleMenuItem::create(optionPath("button_close.png"),
                                        [this](engine::Ref* sender) { callbackMenuButtons(sender); });
    close->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    // Measured from the panel's top right corner, so the button's centre stays 14 units inside
    // both edges whatever the picture's size.
    close->setPosition(engine::Vec2(size.width - 14, size.height - 14));
    close->setTag(100);
    entryMenu->addChild(close);
}

void OptionPopup::callbackMenuButtons(engine::Ref* sender) {
    // A null result means the press is not to be handled, so neither the owner nor the popup
    // reacts to it.
    engine::Node* node = acceptPress(this, sender);
    if (!node)
        return;
    switch (node->getTag()) {
    case 0:
        // The owner is told while the popup is still open; an empty callback is skipped, and the
        // popup closes either way.
        if (answerCallback)
            answerCallback(0);
        closePopup(this);
        break;
    case 2:
        if (answerCallback)
            answerCallback(2);
        break;
    case 100:
        closePopup(this);
        break;
    default:
        break;
    }
}
