/*
 * Turns one touch at a time into presses on the menu's items. A touch that begins on an item is
 * remembered by its id, and selectedItem_ holds the item shown as pressed, or null while the
 * finger is off the items. Moves shift that press, a release runs the item under the finger, and a
 * cancel only takes the pressed look back. The listener is built once in initWithArray but
 * registered in onEnter, so the dispatcher reaches the menu only after it has entered a scene.
 */
#include "engine/scene/Menu.hpp"

#include "engine/base/Log.hpp"
#include "engine/scene/EventDispatcher.hpp"
#include "engine/scene/MenuItem.hpp"
#include "engine/scene/NodeServices.hpp"
#include "engine/scene/TouchArea.hpp"

#include <algorithm>
#include <vector>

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
    setPosition(visible.width / 2, visible.height / 2);
    // Null entries are dropped here, before Node::addChild would refuse and log them.
    for (MenuItem* item : items)
        if (item)
            addChild(item);

    listener_ = EventListenerTouchOneByOne::create();
    listener_->setSwallowTouches(true);
    // The lambdas hold a bare this: a retained pointer would form a cycle, as the menu owns the
    // listener. The destructor therefore has to unregister it.
    listener_->onTouchBegan = [this](Touch* touch, Event*) { return onTouchBegan(touch); };
    listener_->onTouchMoved = [this](Touch* touch, Event*) { onTouchMoved(touch); };
    listener_->onTouchEnded = [this](Touch* touch, Event*) { onTouchEnded(touch); };
    listener_->onTouchCancelled = [this](Touch* touch, Event*) { onTouchCancelled(touch); };
    return true;
}

Menu::~Menu() {
    if (listener_)
        NodeServices::shared().getEventDispatcher().removeEventListener(listener_.get());
}

// Children that are not menu items are accepted too; itemForTouch passes over them.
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

// selectedItem_ is not retained, so it is cleared before the child can be freed. Tracking goes on,
// and the same finger can still slide onto another item.
void Menu::removeChild(Node* child, bool cleanup) {
    if (child && child == selectedItem_)
        selectedItem_ = nullptr;
    Layer::removeChild(child, cleanup);
}

MenuItem* Menu::itemForTouch(const Touch* touch) const {
    if (!touch)
        return nullptr;
    // In design points (world space), where a finger's size is measured. Every visible item takes part
    // in sharing out the room between buttons, enabled or not, so areas do not move as items switch.
    const AffineTransform toWorld = getNodeToWorldTransform();
    // Filled together, so items[i], drawn[i] and later areas[i] belong to the same item.
    // getChildren gives draw order, which is why the searches run backwards.
    std::vector<MenuItem*> items;
    std::vector<Rect> drawn;
    for (Node* child : getChildren()) {
        auto* item = dynamic_cast<MenuItem*>(child);
        if (!item || !item->isVisible())
            continue;
        items.push_back(item);
        drawn.push_back(toWorld.applyToBounds(item->rect()));
    }
    const Vec2 location = touch->getLocation();
    // A button hit where it is drawn wins over a neighbour's invisible margin; the item drawn on top is
    // asked first.
    for (std::size_t i = items.size(); i-- > 0;)
        if (items[i]->isEnabled() && drawn[i].containsPoint(location))
            return items[i];
    const std::vector<Rect> areas = touchAreas(drawn);
    for (std::size_t i = items.size(); i-- > 0;)
        if (items[i]->isEnabled() && areas[i].containsPoint(location))
            return items[i];
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch) {
    // A second finger is refused while one is tracked.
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
    // Looked up afresh on each move, so an item disabled or hidden during the press loses its
    // pressed look at the next move.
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
    // The callback may remove the menu or the item, so both are held until it returns. The press
    // state is cleared before it runs, so an onExit it causes finds nothing to cancel.
    RefPtr<Menu> self(this);
    RefPtr<MenuItem> item(selectedItem_);
    tracking_ = false;
    trackedTouchId_ = -1;
    selectedItem_ = nullptr;
    if (item) {
        item->unselected();
        item->activate();
    }
}

void Menu::onTouchCancelled(Touch* touch) {
    // A null touch, as onExit passes, cancels whichever touch is tracked.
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
