/*
 * Builds an image button whose normal and pressed looks come from the same picture.
 */
#include "ui/MyMenuItem.hpp"

#include "engine/scene/Sprite.hpp"
#include "ui/PressFeedback.hpp"

MyMenuItem* MyMenuItem::create(const std::string& name, const Callback& callback, bool isFrame) {
    return engine::makeAutoreleased(new MyMenuItem(name, callback, isFrame), [](MyMenuItem&) {});
}

MyMenuItem::MyMenuItem(const std::string& name, const Callback& callback, bool isFrame) {
    auto makeImage = [&name, isFrame]() -> engine::Sprite* {
        return isFrame ? engine::Sprite::createWithSpriteFrameName(name) : engine::Sprite::create(name);
    };
    // Two sprites are made because a node can have only one parent, and only the pressed one is to
    // be enlarged. No disabled image is given.
    engine::Sprite* normal = makeImage();
    engine::Sprite* selected = makeImage();
    initWithNodes(normal, selected, nullptr, callback);
    centreEnlargedSelectedImage(*this);
}

MyMenuItem::~MyMenuItem() = default;
