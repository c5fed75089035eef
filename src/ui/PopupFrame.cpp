/*
 * Builds and tears down what popups have in common. The backdrop and the button menu made here
 * join the node tree through addChild, and the returned pointers serve only for further setup. A
 * press runs from acceptPress to closePopup, and the hold taken in the first keeps the popup valid
 * for the second.
 */
#include "ui/PopupFrame.hpp"

#include "engine/runtime/Director.hpp"
#include "engine/scene/Layer.hpp"
#include "engine/scene/Menu.hpp"
#include "ui/TouchBlocker.hpp"
#include "ui/UiSound.hpp"

engine::LayerColor* addModalBackdrop(engine::Node* popup) {
    const engine::Size win = engine::Director::shared().getWinSize();
    engine::LayerColor* backdrop =
        engine::LayerColor::create(engine::Color4B{0, 0, 0, 100}, win.width, win.height);
    backdrop->setTag(0);
    popup->addChild(backdrop);
    addTouchBlockers(backdrop);
    return backdrop;
}

engine::Menu* addButtonMenu(engine::Node* picture, int zOrder) {
    engine::Menu* menu = engine::Menu::create();
    menu->setAnchorPoint(engine::Vec2(0, 0));
    menu->setPosition(engine::Vec2(0, 0));
    menu->setContentSize(picture->getContentSize());
    picture->addChild(menu, zOrder);
    return menu;
}

engine::Node* acceptPress(engine::Node* popup, engine::Ref* sender) {
    auto* button = dynamic_cast<engine::Node*>(sender);
    if (!button)
        return nullptr;
    playEffect(kClickSound);
    engine::keepUntilFrameEnd(popup);
    return button;
}

void closePopup(engine::Node* popup) {
    // A null popup returns before the quiet time is set, so touches stay live.
    if (!popup)
        return;
    popup->removeFromParentAndCleanup(true);
    engine::Director::shared().getEventDispatcher().quietTouches(kQuietAfterClose);
}
