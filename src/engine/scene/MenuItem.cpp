/*
 * Gives menu items their state, their callback and their press feedback. The base class holds the
 * enabled and selected flags and runs the callback; the image variant answers a change of flag by
 * showing a different child, the label variant by scaling and tinting itself. A menu drives them
 * through selected, unselected and activate, and the overrides call the base version first so that
 * the flags are up to date before the look is worked out from them.
 */
#include "engine/scene/MenuItem.hpp"

#include "engine/base/JsonWriter.hpp"
#include "engine/base/Log.hpp"

namespace engine {

// --- MenuItem ---

MenuItem* MenuItem::create() {
    return create(nullptr);
}

MenuItem* MenuItem::create(const Callback& callback) {
    return makeAutoreleased(new MenuItem(), [&](MenuItem& item) { return item.initWithCallback(callback); });
}

bool MenuItem::init() {
    return initWithCallback(nullptr);
}

bool MenuItem::initWithCallback(const Callback& callback) {
    if (!Node::init())
        return false;
    setAnchorPoint({0.5f, 0.5f});
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
    callback_ = callback;
    enabled_ = true;
    selected_ = false;
    return true;
}

void MenuItem::setEnabled(bool enabled) {
    enabled_ = enabled;
}
void MenuItem::selected() {
    selected_ = true;
}
void MenuItem::unselected() {
    selected_ = false;
}

void MenuItem::activate() {
    if (!enabled_ || !callback_)
        return;
    // The callback may remove this item (or its whole scene); keep both alive until it returns.
    RefPtr<MenuItem> self(this);
    // Running a copy lets the callback call setCallback on this item without destroying the
    // function that is still executing.
    Callback callback = callback_;
    callback(this);
}

Rect MenuItem::rect() const {
    return getBoundingBox();
}

void MenuItem::writeDumpFields(JsonWriter& out) const {
    out.field("enabled", enabled_);
}

// --- MenuItemImage ---

MenuItemImage* MenuItemImage::create(const std::string& normalImage, const std::string& selectedImage,
                                     const Callback& callback) {
    // The empty third name means no disabled image, so the item shows its normal one while
    // disabled.
    return create(normalImage, selectedImage, "", callback);
}

MenuItemImage* MenuItemImage::create(const std::string& normalImage, const std::string& selectedImage,
                                     const std::string& disabledImage, const Callback& callback) {
    // A missing picture is logged by Sprite::create; the item still exists (without that image).
    Node* normal = normalImage.empty() ? nullptr : Sprite::create(normalImage);
    Node* selected = selectedImage.empty() ? nullptr : Sprite::create(selectedImage);
    Node* disabled = disabledImage.empty() ? nullptr : Sprite::create(disabledImage);
    return createWithNodes(normal, selected, disabled, callback);
}

MenuItemImage* MenuItemImage::create() {
    return createWithNodes(nullptr, nullptr, nullptr, nullptr);
}

MenuItemImage* MenuItemImage::createWithNodes(Node* normal, Node* selected, Node* disabled,
                                              const Callback& callback) {
    return makeAutoreleased(new MenuItemImage(), [&](MenuItemImage& item) {
        return item.initWithNodes(normal, selected, disabled, callback);
    });
}

bool MenuItemImage::init() {
    return initWithNodes(nullptr, nullptr, nullptr, nullptr);
}

// Each image needs a node of its own. If one node is passed as both normal and selected, the first
// call makes it a child, the second is refused because it now has a parent, and the item shows the
// normal image while pressed.
bool MenuItemImage::initWithNodes(Node* normal, Node* selected, Node* disabled, const Callback& callback) {
    if (!MenuItem::initWithCallback(callback))
        return false;
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

// The slot is one of the three image members, passed by reference so that it changes together with
// the child list. A null image empties it.
void MenuItemImage::replaceImage(Node*& slot, Node* image, int zOrder) {
    // Has to come before the parent test: the image already in the slot has this item as its
    // parent and would be reported as an error.
    if (slot == image)
        return;
    // Refused before the old image is removed, so the slot keeps what it had.
    if (image && image->getParent()) {
        log("MenuItemImage: image already has a parent");
        return;
    }
    if (slot)
        removeChild(slot, true);
    // Must follow the removal at once, since updateImagesVisibility goes through the slots and
    // would otherwise touch the removed node.
    slot = image;
    if (image) {
        image->setAnchorPoint({0, 0});
        image->setPosition(0, 0);
        addChild(image, zOrder);
    }
    updateImagesVisibility();
}

void MenuItemImage::setNormalImage(Node* image) {
    replaceImage(normal_, image, 0);
    // Reads the slot, not the argument: after a refused image the size still comes from the one in
    // place, and after a null image the item keeps its last size.
    if (normal_)
        setContentSize(normal_->getContentSize());
}

void MenuItemImage::setSelectedImage(Node* image) {
    replaceImage(selected_image_, image, 0);
}

void MenuItemImage::setDisabledImage(Node* image) {
    replaceImage(disabled_, image, 0);
}

void MenuItemImage::setNormalSpriteFrame(SpriteFrame* frame) {
    // A null frame leaves the current image alone, unlike setNormalImage(nullptr), which removes
    // it.
    if (frame)
        setNormalImage(Sprite::createWithSpriteFrame(frame));
}

void MenuItemImage::setSelectedSpriteFrame(SpriteFrame* frame) {
    if (frame)
        setSelectedImage(Sprite::createWithSpriteFrame(frame));
}

void MenuItemImage::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

void MenuItemImage::selected() {
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemImage::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

// The flags are weighed with the images present: an item that is disabled while pressed and has no
// disabled image shows the normal one, not the selected one.
void MenuItemImage::updateImagesVisibility() {
    // Exactly one image shows: disabled (or normal when there is none), selected while pressed, else normal.
    Node* shown = normal_;
    if (!enabled_ && disabled_)
        shown = disabled_;
    else if (enabled_ && selected_ && selected_image_)
        shown = selected_image_;
    for (Node* image : {normal_, selected_image_, disabled_})
        if (image)
            image->setVisible(image == shown);
}

void MenuItemImage::writeDumpFields(JsonWriter& out) const {
    MenuItem::writeDumpFields(out);
    // The cast gives null both for a missing image and for a node that is not a sprite; the dump
    // then has an empty name.
    auto* sprite = dynamic_cast<Sprite*>(normal_);
    out.field("image", sprite ? sprite->getImageName() : std::string());
}

// --- MenuItemLabel ---

MenuItemLabel* MenuItemLabel::create(Label* label, const Callback& callback) {
    return makeAutoreleased(new MenuItemLabel(),
                            [&](MenuItemLabel& item) { return item.initWithLabel(label, callback); });
}

bool MenuItemLabel::initWithLabel(Label* label, const Callback& callback) {
    if (!MenuItem::initWithCallback(callback))
        return false;
    if (label && label->getParent()) {
        log("MenuItemLabel: label already has a parent");
        // The item is still created, only without a label, so getLabel() can return null.
        label = nullptr;
    }
    label_ = label;
    if (label_) {
        label_->setAnchorPoint({0, 0});
        label_->setPosition(0, 0);
        addChild(label_);
        setContentSize(label_->getContentSize());
    }
    return true;
}

void MenuItemLabel::setEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    MenuItem::setEnabled(enabled);
    // Grey while disabled.
    setColor(enabled ? Color3B::WHITE : Color3B{126, 126, 126});
}

void MenuItemLabel::selected() {
    // Without the selected test a second call would store the enlarged scale: 1 grows to 1.2, then
    // to 1.44, and unselected would return to 1.2 instead of 1.
    if (!enabled_ || selected_)
        return;
    MenuItem::selected();
    originalScale_ = getScale();
    setScale(originalScale_ * 1.2f);
}

void MenuItemLabel::unselected() {
    // Only the selected flag is tested, so an item disabled in the middle of a press still returns
    // to its stored scale. Without a press there is no stored scale to go back to.
    if (!selected_)
        return;
    MenuItem::unselected();
    setScale(originalScale_);
}

} // namespace engine
