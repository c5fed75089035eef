/*
 * Scales an item's selected image to 1.1 about its own middle and places it mid-item; an item
 * without one is left alone.
 */
#include "ui/PressFeedback.hpp"

#include "engine/scene/MenuItem.hpp"

void centreEnlargedSelectedImage(engine::MenuItemImage& item) {
    engine::Node* selected = item.getSelectedImage();
    if (!selected)
        return;
    const engine::Size& size = item.getContentSize();
    selected->setScale(1.1f);
    selected->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    selected->setPosition(size.width / 2, size.height / 2);
}
