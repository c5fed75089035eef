#include "menu/PromoPopupLayout.hpp"

#include "engine/runtime/Director.hpp"
#include "engine/scene/Menu.hpp"
#include "ui/PopupFrame.hpp"
#include "ui/ScaleMenuItem.hpp"

PromoPopupLayout layOutPromoPopup(engine::Node* backdrop, engine::Node* picture,
                                  const engine::MenuItem::Callback& callback) {
    const engine::Size win = engine::Director::shared().getWinSize();
    picture->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    picture->setPosition(engine::Vec2(win.width / 2, win.height / 2));
    picture->setTag(1);
    picture->setScale(0.3f);
    backdrop->addChild(picture, 1);
    const engine::Size size = picture->getContentSize();

    PromoPopupLayout layout;
    layout.buttonMenu = addButtonMenu(picture, 2);

    auto* close = new ScaleMenuItem("common/img/popup/adpopup/button_close.png", callback);
    close->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    close->setPosition(engine::Vec2(size.width - 20, size.height - 20));
    close->setTag(100);
    layout.buttonMenu->addChild(close);

    layout.actionButton = new ScaleMenuItem("common/img/popup/adpopup/button.png", callback);
    layout.actionButton->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    layout.actionButton->setPosition(engine::Vec2(size.width * 0.5f, -5));
    layout.actionButton->setTag(10);
    layout.buttonMenu->addChild(layout.actionButton);
    return layout;
}
