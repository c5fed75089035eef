#pragma once

#include "engine/base/Ref.hpp"
#include "engine/scene/Layer.hpp"

#include <initializer_list>

namespace engine {

class EventListenerTouchOneByOne;
class MenuItem;
class Touch;

// Holds menu items and routes one touch at a time to them. A touch that begins on a visible, enabled item
// (while the menu, its ancestors and the item are visible and the menu is enabled) is claimed and swallowed;
// any other touch is let go to what lies below. The item's callback runs on release inside the item.
// An item drawn smaller than a child's fingertip is touched over a larger invisible area around it, shared
// out with the menu's other items (touchAreas); a touch on an item as drawn always goes to that item.
// Position (0, 0) by default is the centre of the window; callers usually set (0, 0) explicitly.
class Menu : public Layer {
public:
    static Menu* create();
    static Menu* create(std::initializer_list<MenuItem*> items);
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    bool init() override;
    bool initWithArray(const std::vector<MenuItem*>& items);
    ~Menu() override;

    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

    void onEnter() override;
    void onExit() override;
    void removeChild(Node* child, bool cleanup = true) override;
    const char* kindName() const override { return "Menu"; }

    // Touch handling (public for tests and for the dispatcher).
    bool onTouchBegan(Touch* touch);
    void onTouchMoved(Touch* touch);
    void onTouchEnded(Touch* touch);
    void onTouchCancelled(Touch* touch);

private:
    MenuItem* itemForTouch(const Touch* touch) const;

    bool enabled_ = true;
    bool tracking_ = false;
    int trackedTouchId_ = -1;
    MenuItem* selectedItem_ = nullptr;
    RefPtr<EventListenerTouchOneByOne> listener_;
};

} // namespace engine
