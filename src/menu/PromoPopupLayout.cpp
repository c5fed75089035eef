#include "menu/PromoPopupLayout.hpp"

#include "engine/action/Easing.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/base/Log.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Menu.hpp"
#include "ui/PopupFrame.hpp"
#include "ui/ScaleMenuItem.hpp"

#include <algorithm>

namespace {

constexpr float kPopInScale = 0.3f;
constexpr float kPopInSeconds = 0.3f;

// The smallest box (in the coordinates of the node `toBox` starts from) that holds every visible node of
// a subtree.
struct Bounds {
    float minX, minY, maxX, maxY;

    void add(const engine::Node* node, const engine::AffineTransform& toBox) {
        if (!node->isVisible())
            return;
        const engine::Size size = node->getContentSize();
        if (size.width > 0 || size.height > 0)
            for (const engine::Vec2 corner :
                 {engine::Vec2(0, 0), engine::Vec2(size.width, 0), engine::Vec2(0, size.height),
                  engine::Vec2(size.width, size.height)}) {
                const engine::Vec2 p = toBox.apply(corner);
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y);
                maxY = std::max(maxY, p.y);
            }
        for (const engine::Node* child : node->getChildren())
            add(child, toBox.concat(child->getNodeToParentTransform()));
    }
};

// The largest scale, at most 1, at which `picture` and everything on it (buttons hanging over its edges,
// labels) lie inside the visible area, its anchor staying where it is. The popup sits at the origin of
// the screen, so the picture's parent (the backdrop) has the screen's coordinates.
float fittingScale(const engine::Node* picture) {
    const engine::Size size = picture->getContentSize();
    Bounds box{0, 0, size.width, size.height};
    for (const engine::Node* child : picture->getChildren())
        box.add(child, child->getNodeToParentTransform());
    const engine::Vec2 anchor = picture->getAnchorPointInPoints();
    const engine::Vec2 at = picture->getPosition();
    const engine::Vec2 origin = engine::Director::shared().getVisibleOrigin();
    const engine::Size visible = engine::Director::shared().getVisibleSize();
    float scale = 1;
    // `room`: from the anchor to the screen's edge; `reach`: from the anchor to the popup's edge at scale 1.
    auto limit = [&scale](float room, float reach) {
        if (room > 0 && reach * scale > room)
            scale = room / reach;
    };
    limit(at.x - origin.x, anchor.x - box.minX);
    limit(origin.x + visible.width - at.x, box.maxX - anchor.x);
    limit(at.y - origin.y, anchor.y - box.minY);
    limit(origin.y + visible.height - at.y, box.maxY - anchor.y);
    return scale;
}

} // namespace

PromoPopupLayout layOutPromoPopup(engine::Node* backdrop, engine::Node* picture,
                                  const engine::MenuItem::Callback& callback) {
    const engine::Size win = engine::Director::shared().getWinSize();
    picture->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    picture->setPosition(engine::Vec2(win.width / 2, win.height / 2));
    picture->setTag(1);
    picture->setScale(kPopInScale);
    backdrop->addChild(picture, 1);
    const engine::Size size = picture->getContentSize();

    PromoPopupLayout layout;
    layout.buttonMenu = addButtonMenu(picture, 2);

    auto* close = ScaleMenuItem::create("common/img/popup/adpopup/button_close.png", callback);
    close->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    close->setPosition(engine::Vec2(size.width - 20, size.height - 20));
    close->setTag(100);
    layout.buttonMenu->addChild(close);

    layout.actionButton = ScaleMenuItem::create("common/img/popup/adpopup/button.png", callback);
    layout.actionButton->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    layout.actionButton->setPosition(engine::Vec2(size.width * 0.5f, -5));
    layout.actionButton->setTag(10);
    layout.buttonMenu->addChild(layout.actionButton);
    return layout;
}

void popInPromoPopup(engine::Node* picture, const char* owner) {
    const float scale = fittingScale(picture);
    if (scale < 1) {
        const engine::Size size = picture->getContentSize();
        engine::log("____ %s, PICTURE LARGER THAN THE SCREEN :: %.0fx%.0f shown at %.3f", owner, size.width,
                    size.height, scale);
        picture->setScale(kPopInScale * scale);
    }
    picture->runAction(engine::EaseBackOut::create(engine::ScaleTo::create(kPopInSeconds, scale)));
}
