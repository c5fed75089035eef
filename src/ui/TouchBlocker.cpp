/*
 * Stacks eight menus on a layer, sizing each menu's blank item from the layer's content size at
 * the time of the call, so the layer must have its final size by then; a null layer is ignored.
 */
#include "ui/TouchBlocker.hpp"

#include "engine/scene/Menu.hpp"
#include "engine/scene/MenuItem.hpp"

void addTouchBlockers(engine::Node* layer, int zOrder) {
    if (!layer)
        return;
    for (int i = 0; i < 8; ++i) {
        engine::Menu* menu = engine::Menu::create();
        menu->setPosition(engine::Vec2(0, 0));
        menu->setAnchorPoint(engine::Vec2(0, 0));
        layer->addChild(menu, zOrder);
        engine::MenuItemImage* item = engine::MenuItemImage::create();
        item->setContentSize(layer->getContentSize());
        item->setAnchorPoint(engine::Vec2(0, 0));
        item->setPosition(engine::Vec2(0, 0));
        menu->addChild(item);
    }
}
