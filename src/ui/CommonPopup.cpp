/*
 * Builds a modal notice in its constructor and reports the press of its single button. The popup
 * kind picks one of two sets of pictures, heights and texts, and both go through the same layout
 * routine, which puts the backdrop down first, then the panel, then the icon, texts and button on
 * the panel. The language is read from the settings while building, so a later change does not
 * alter a popup already shown. A press runs the owner's handler first and closes the popup
 * afterwards.
 */
#include "ui/CommonPopup.hpp"

#include "engine/action/Easing.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Label.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/Sprite.hpp"
#include "ui/PopupFrame.hpp"
#include "ui/ScaleMenuItem.hpp"
#include "ui/UiSound.hpp"

#include <string>

namespace {
constexpr engine::Color4B kMessageColor{73, 42, 21, 255};

// A missing `is_korean` entry reads as 0, so English is the default.
bool isKorean() {
    return engine::Settings::shared().getIntegerForKey("is_korean", 0) == 1;
}

// Wraps several lines centred around the label's own middle. Returns null when the label cannot be
// created; the callers then leave that text out and build the rest.
engine::Label* makeCentredLabel(const std::string& text, float size, const engine::Color4B& color) {
    engine::Label* label =
        engine::Label::createWithTTF(text, kPopupFont, size, engine::Size(), engine::TextHAlignment::CENTER);
    if (!label)
        return nullptr;
    label->setTextColor(color);
    label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    label->setAlignment(engine::TextHAlignment::CENTER);
    return label;
}
} // namespace

CommonPopup* CommonPopup::create(E_POPUP kind, std::function<void(int)> callback) {
    return engine::makeAutoreleased(new CommonPopup(kind, std::move(callback)), [](CommonPopup&) {});
}

// `isWidth1024` has to be set before the layout runs, because buildLayout picks its font sizes by
// it: the message gets 26 on a window exactly 1024 wide and 36 on any other width.
CommonPopup::CommonPopup(E_POPUP kind, std::function<void(int)> callback)
    : resultHandler(std::move(callback)), popupKind(kind) {
    engine::Layer::init();
    isWidth1024 = engine::Director::shared().getWinSize().width == 1024;
    if (kind == MAINTENANCE)
        setMaintanenceUI();
    else
        setNetworkErrorUI();
}

void CommonPopup::makeBlockMenu() {
    blockLayer = addModalBackdrop(this);
}

void CommonPopup::setNetworkErrorUI() {
    bool korean = isKorean();
    buildLayout("common/img/popup/network/", "icon_wifi.png", 285, 173,
                korean ? "네트워크 연결이 불안정해요.\n앱을 재실행해 주세요."
                       : "Something went wrong.\nPlease try again.",
                "", "확인");
}

void CommonPopup::setMaintanenceUI() {
    bool korean = isKorean();
    buildLayout("common/img/popup/maintenance/", "icon_maintenance.png", 291, 187,
                korean ? "서비스 점검 중이에요." : "The app is current under\nmaintenance.",
                "(점검 일시 : 2021/02/03))", korean ? "확인" : "OK");
}

// `iconY` and `messageY` are heights in the panel's own coordinates, measured from its bottom
// edge, while x is always the panel's middle. An empty `dateText` leaves the date line out.
// Without the panel picture the method returns early and `buttonMenu` stays null.
void CommonPopup::buildLayout(const char* folder, const char* icon, float iconY, float messageY,
                              const std::string& message, const std::string& dateText,
                              const std::string& buttonText) {
    makeBlockMenu();
    const std::string dir = folder;
    engine::Size win = engine::Director::shared().getWinSize();

    engine::Sprite* background = engine::Sprite::create(dir + "popup_back_3.png");
    if (!background)
        return; // logged by the sprite; the popup still dims and blocks
    background->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    background->setTag(1);
    background->setPosition(engine::Vec2(win.width / 2, win.height / 2));
    blockLayer->addChild(background, 1);
    const engine::Size bg = background->getContentSize();

    if (engine::Sprite* iconSprite = engine::Sprite::create(dir + icon)) {
        iconSprite->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        iconSprite->setPosition(engine::Vec2(bg.width * 0.5f, iconY));
        background->addChild(iconSprite);
    }

    if (engine::Label* label = makeCentredLabel(message, isWidth1024 ? 26 : 36, kMessageColor)) {
        label->setPosition(engine::Vec2(bg.width * 0.5f, messageY));
        background->addChild(label);
    }
    if (!dateText.empty()) {
        if (engine::Label* date = makeCentredLabel(dateText, isWidth1024 ? 22 : 32, kMessageColor)) {
            date->setPosition(engine::Vec2(bg.width * 0.5f, 150));
            background->addChild(date);
        }
    }

    buttonMenu = addButtonMenu(background, 4);

    auto* button = ScaleMenuItem::create(dir + "button.png",
                                         [this](engine::Ref* sender) { callbackMenuButtons(sender); });
    button->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    button->setPosition(engine::Vec2(bg.width * 0.5f, 73));
    // callbackMenuButtons answers only to this tag, so the two values must change together.
    button->setTag(100);
    if (engine::Label* label = makeCentredLabel(buttonText, isWidth1024 ? 23 : 32, engine::Color4B::WHITE)) {
        // The label is a child of the button, so it is placed in the button's coordinates and
        // follows the button when that moves or scales.
        label->setPosition(
            engine::Vec2(button->getContentSize().width * 0.5f, button->getContentSize().height * 0.5f));
        button->addChild(label);
    }
    buttonMenu->addChild(button);

    background->runAction(engine::EaseBackOut::create(engine::ScaleTo::create(0.3f, 1.0f)));
}

void CommonPopup::callbackMenuButtons(engine::Ref* sender) {
    playEffect(kClickSound);
    auto* node = dynamic_cast<engine::Node*>(sender);
    if (!node || node->getTag() != 100)
        return;
    // The handler is free to take the popup out of its scene, which could drop the last reference.
    // Holding it until the frame ends keeps `this` valid for the closePopup call below.
    engine::keepUntilFrameEnd(this);
    if (resultHandler)
        resultHandler(0);
    closePopup(this);
}
