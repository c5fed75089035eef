/*
 * Turns one finger's touch into press feedback and, on release, an item's callback. A touch
 * listener made during initialisation is registered when the menu enters a scene and forwards
 * began, moved, ended and cancelled to the methods here. Between began and ended or cancelled, the
 * tracking flag, the touch id and the selected item describe the press in progress; the selected
 * item may be null while the finger is between items.
 */
#include "engine/scene/Menu.hpp"

#include "engine/base/Log.hpp"
#include "engine/scene/EventDispatcher.hpp"
#include "engine/scene/MenuItem.hpp"
#include "engine/scene/NodeServices.hpp"

namespace engine {

Menu* Menu::create() {
    return createWithArray({});
}

Menu* Menu::create(std::initializer_list<MenuItem*> items) {
    return createWithArray(std::vector<MenuItem*>(items));
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    return makeAutoreleased(new Menu(), [&](Menu& menu) { return menu.initWithArray(items); });
}

bool Menu::init() {
    return initWithArray({});
}

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
    if (!Layer::init())
        return false;
    enabled_ = true;
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
    Size visible = NodeServices::shared().getVisibleSize();
    // With a 1024 x 614 window the menu sits at (512, 307), so an item at (0, 0) appears in the
    // middle.
    setPosition(visible.width / 2, visible.height / 2);
    for (MenuItem* item : items)
        if (item)
            addChild(item);

    listener_ = EventListenerTouchOneByOne::create();
    listener_->setSwallowTouches(true);
    listener_->onTouchBegan = [this](Touch* touch, Event*) { return onTouchBegan(touch); };
    listener_->onTouchMoved = [this](Touch* touch, Event*) { onTouchMoved(touch); };
    listener_->onTouchEnded = [this](Touch* touch, Event*) { onTouchEnded(touch); };
    listener_->onTouchCancelled = [this](Touch* touch, Event*) { onTouchCancelled(touch); };
    return true;
}

// The listener's callbacks hold a bare pointer to this menu, so it has to leave the dispatcher
// before the menu is gone. It is null when initialisation did not get that far.
Menu::~Menu() {
    if (listener_)
        NodeServices::shared().getEventDispatcher().removeEventListener(listener_.get());
}

void Menu::addChild(Node* child) {
    Layer::addChild(child);
}
void Menu::addChild(Node* child, int localZOrder) {
    Layer::addChild(child, localZOrder);
}
void Menu::addChild(Node* child, int localZOrder, int tag) {
    Layer::addChild(child, localZOrder, tag);
}
void Menu::addChild(Node* child, int localZOrder, const std::string& name) {
    Layer::addChild(child, localZOrder, name);
}

void Menu::onEnter() {
    Layer::onEnter();
    // Registered on every entry: a clean-up (removal) drops the registration.
    if (listener_ && !listener_->isRegistered())
        NodeServices::shared().getEventDispatcher().addEventListenerWithSceneGraphPriority(listener_.get(),
                                                                                           this);
}

void Menu::onExit() {
    // A press in progress when the menu leaves the scene ends without a callback.
    if (tracking_)
        onTouchCancelled(nullptr);
    Layer::onExit();
}

// The selected item is a plain pointer, so it is forgotten before the child goes. Tracking goes
// on: the finger may still slide onto another item, and releasing it elsewhere runs nothing.
void Menu::removeChild(Node* child, bool cleanup) {
    if (child && child == selectedItem_)
        selectedItem_ = nullptr;
    Layer::removeChild(child, cleanup);
}

MenuItem* Menu::itemForTouch(const Touch* touch) const {
    if (!touch)
        return nullptr;
    // An item's rect() is in the menu's own space, so the touch is brought into that space first.
    Vec2 local = convertToNodeSpace(touch->getLocation());
    const auto& children = getChildren();
    // The item drawn on top is asked first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        // Children that are not menu items give null here and are passed over.
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (item && item->isVisible() && item->isEnabled() && item->rect().containsPoint(local))
            return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch) {
    // A second finger is refused while the first is tracked, so the id and the selected item keep
    // describing one touch.
    if (tracking_ || !enabled_ || !isVisibleInTree())
        return false;
    MenuItem* item = itemForTouch(touch);
    if (!item)
        return false;
    tracking_ = true;
    trackedTouchId_ = touch->getId();
    selectedItem_ = item;
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch) {
    if (!tracking_ || !touch || touch->getId() != trackedTouchId_)
        return;
    // Sliding from item A over a gap to item B unselects A, leaves nothing selected, then selects
    // B; a release there activates B, not A.
    MenuItem* item = itemForTouch(touch);
    if (item == selectedItem_)
        return;
    if (selectedItem_)
        selectedItem_->unselected();
    selectedItem_ = item;
    if (selectedItem_)
        selectedItem_->selected();
}

void Menu::onTouchEnded(Touch* touch) {
    if (!tracking_ || !touch || touch->getId() != trackedTouchId_)
        return;
    // The release point decides: a finger lifted off the item runs nothing.
    onTouchMoved(touch);
    RefPtr<Menu> self(this);
    RefPtr<MenuItem> item(selectedItem_);
    // The press is closed before the callback runs: if the callback takes the menu out of the
    // scene, onExit finds nothing left to cancel.
    tracking_ = false;
    trackedTouchId_ = -1;
    selectedItem_ = nullptr;
    if (item) {
        item->unselected();
        item->activate();
    }
}

void Menu::onTouchCancelled(Touch* touch) {
    // A null touch matches whichever finger is tracked, which is how onExit cancels without
    // knowing the touch.
    if (!tracking_ || (touch && touch->getId() != trackedTouchId_))
        return;
    MenuItem* item = selectedItem_;
    tracking_ = false;
    trackedTouchId_ = -1;
    selectedItem_ = nullptr;
    if (item)
        item->unselected();
}

} // namespace engine
