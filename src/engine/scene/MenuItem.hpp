#pragma once

#include "engine/scene/Label.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Sprite.hpp"

#include <functional>

namespace engine {

class Ref;

// A touchable item of a Menu. The callback receives the item.
class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref* sender)>;
    static MenuItem* create();
    static MenuItem* create(const Callback& callback);
    bool init() override;
    virtual bool initWithCallback(const Callback& callback);

    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    bool isSelected() const { return selected_; }
    // Press feedback: called when a touch starts on the item / leaves it / is released on it.
    virtual void selected();
    virtual void unselected();
    // Runs the callback (the menu calls this on release inside the item).
    virtual void activate();
    void setCallback(const Callback& callback) { callback_ = callback; }
    bool hasCallback() const { return static_cast<bool>(callback_); }
    // The item's touch area in its parent's (the menu's) space.
    Rect rect() const;

    const char* kindName() const override { return "MenuItem"; }
    void writeDumpFields(JsonWriter& out) const override;

protected:
    Callback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

// An item drawn with pictures: the normal image, the selected image while pressed, the disabled image
// while disabled (falls back to the normal one). The images are children of the item.
class MenuItemImage : public MenuItem {
public:
    // From picture files; an empty name leaves that image out.
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                                 const Callback& callback = nullptr);
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                                 const std::string& disabledImage, const Callback& callback = nullptr);
    // An item without pictures (a touch area; give it a content size).
    static MenuItemImage* create();
    // From nodes (usually sprites).
    static MenuItemImage* createWithNodes(Node* normal, Node* selected, Node* disabled,
                                          const Callback& callback);

    bool init() override;
    bool initWithNodes(Node* normal, Node* selected, Node* disabled, const Callback& callback);

    // Replacing an image resizes the item to the normal image's content size.
    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return normal_; }
    Node* getSelectedImage() const { return selected_image_; }
    Node* getDisabledImage() const { return disabled_; }
    void setNormalSpriteFrame(SpriteFrame* frame);
    void setSelectedSpriteFrame(SpriteFrame* frame);

    void setEnabled(bool enabled) override;
    void selected() override;
    void unselected() override;
    void writeDumpFields(JsonWriter& out) const override;

private:
    void updateImagesVisibility();
    void replaceImage(Node*& slot, Node* image, int zOrder);
    Node* normal_ = nullptr;
    Node* selected_image_ = nullptr;
    Node* disabled_ = nullptr;
};

// An item drawn as text (a label child sized to the item).
class MenuItemLabel : public MenuItem {
public:
    static MenuItemLabel* create(Label* label, const Callback& callback = nullptr);
    bool initWithLabel(Label* label, const Callback& callback);
    Label* getLabel() const { return label_; }
    void setEnabled(bool enabled) override;
    void selected() override;
    void unselected() override;

private:
    Label* label_ = nullptr;
    float originalScale_ = 1;
};

} // namespace engine
