/*
 * Keeps the registered listeners and hands touches and keys to them in order: negative fixed
 * priorities, then scene-graph listeners from the topmost node down, then the other fixed
 * priorities. A touch passes dispatchTouch, which drops it during a hold or a quiet time, and then
 * deliverTouch, where a listener that claims the beginning gets the later phases of the same id.
 * The order is worked out afresh for each delivery, so it follows the running scene as it is now.
 * Handlers may add or remove listeners or start a hold in the middle of a dispatch, so delivery
 * works on a retained copy of the list and checks each listener's state again before calling it.
 */
#include "engine/scene/EventDispatcher.hpp"

#include "engine/base/Log.hpp"
#include "engine/scene/NodeServices.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/TransitionScene.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace engine {

// A touch listener without onTouchBegan is passed over when a touch begins, so it claims nothing
// and its moved, ended and cancelled handlers stay silent.
EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    return makeAutoreleased(new EventListenerTouchOneByOne(), [](EventListenerTouchOneByOne&) {});
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    return makeAutoreleased(new EventListenerKeyboard(), [](EventListenerKeyboard&) {});
}

namespace {

// The drawing-order numbers of a few nodes of the running scene (a fade shows the incoming scene's nodes).
// The walk counts every node as it is drawn but keeps only the asked nodes' numbers: nothing is allocated
// per node of the scene.
class DrawingNumbers {
    using Entry = std::pair<const Node*, std::size_t>;

    // std::less gives a total order even for pointers to unrelated objects, which the built-in <
    // does not promise.
    static bool byNode(const Entry& a, const Entry& b) { return std::less<const Node*>()(a.first, b.first); }

    // The entry of `node`, or the end.
    template <typename Entries> static auto find(Entries& entries, const Node* node) {
        // The 0 is only a filler, since byNode compares the nodes alone.
        auto it = std::lower_bound(entries.begin(), entries.end(), Entry(node, 0), byNode);
        return it != entries.end() && it->first == node ? it : entries.end();
    }

public:
    static constexpr std::size_t NOT_DRAWN = std::numeric_limits<std::size_t>::max();

    explicit DrawingNumbers(const std::vector<EventListener*>& listeners) {
        for (const EventListener* listener : listeners)
            numbers_.emplace_back(listener->getNode(), NOT_DRAWN);
        // Several listeners may share a node. All numbers are still NOT_DRAWN here, so entries of
        // the same node are equal pairs, end up adjacent after the sort, and unique leaves one of
        // them.
        std::sort(numbers_.begin(), numbers_.end(), byNode);
        numbers_.erase(std::unique(numbers_.begin(), numbers_.end()), numbers_.end());
    }

    void numberFrom(Node* scene) {
        std::size_t counted = 0;
        if (scene && !numbers_.empty())
            walk(scene, counted);
    }

    std::size_t of(const Node* node) const {
        auto it = find(numbers_, node);
        return it != numbers_.end() ? it->second : NOT_DRAWN;
    }

private:
    void count(const Node* node, std::size_t& counted) {
        if (auto it = find(numbers_, node); it != numbers_.end())
            it->second = counted;
        ++counted;
    }

    // Gives a node its number after its children of negative z-order and before the rest, relying
    // on the children being sorted by z-order. With children at -1, 0 and 2, the first child gets
    // 0, the node 1 and the others 2 and 3.
    void walk(Node* node, std::size_t& counted) {
        // Only the incoming scene is walked, so listeners on the outgoing scene's nodes keep
        // NOT_DRAWN and are left out during a fade.
        if (const TransitionScene* fade = node->asTransition()) {
            count(node, counted);
            if (fade->getInScene())
                walk(fade->getInScene(), counted);
            return;
        }
        const auto& children = node->getChildren();
        std::size_t i = 0;
        for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
            walk(children[i], counted);
        count(node, counted);
        for (; i < children.size(); ++i)
            walk(children[i], counted);
    }

    std::vector<Entry> numbers_; // sorted by node, one entry per node
};

bool isTouch(const EventListener* listener) {
    return dynamic_cast<const EventListenerTouchOneByOne*>(listener) != nullptr;
}

} // namespace

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node) {
        log("EventDispatcher: a scene-graph listener needs a listener and a node");
        return;
    }
    // A listener holds a single node, priority and order, so it can be registered once at a time;
    // it must be removed before it is added again.
    if (listener->registered_) {
        log("EventDispatcher: listener is already added");
        return;
    }
    listener->node_ = node;
    listener->fixedPriority_ = 0;
    listener->paused_ = false;
    listener->registered_ = true;
    // The rising number settles ties: among equal listeners, the one added earlier is asked first.
    listener->order_ = nextOrder_++;
    listeners_.emplace_back(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    if (!listener) {
        log("EventDispatcher: listener is null");
        return;
    }
    if (listener->registered_) {
        log("EventDispatcher: listener is already added");
        return;
    }
    if (priority == 0)
        log("EventDispatcher: fixed priority 0 is reserved for the scene graph; handled after it");
    // A null node is what marks a fixed-priority listener for the ordering and for isListening.
    listener->node_ = nullptr;
    listener->fixedPriority_ = priority;
    listener->paused_ = false;
    listener->registered_ = true;
    listener->order_ = nextOrder_++;
    listeners_.emplace_back(listener);
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener)
        return;
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        if (it->get() == listener) {
            // Off at once: a removed listener hears nothing more, even within the current dispatch.
            listener->registered_ = false;
            listener->node_ = nullptr;
            // The claims go with the registration, so a delivery in progress finds no claim here
            // and skips the listener, and adding it again later starts without old touches.
            if (auto* touch = dynamic_cast<EventListenerTouchOneByOne*>(listener))
                touch->claimedTouches_.clear();
            listeners_.erase(it);
            return;
        }
    }
}

void EventDispatcher::removeEventListenersForTarget(Node* node) {
    // Fixed-priority listeners have a null node, so without this check a null target would match
    // and remove all of them.
    if (!node)
        return;
    // Collected first because removeEventListener erases from listeners_, which would invalidate
    // the loop's iterator.
    std::vector<EventListener*> doomed;
    for (auto& listener : listeners_)
        if (listener->node_ == node)
            doomed.push_back(listener.get());
    for (EventListener* listener : doomed)
        removeEventListener(listener);
}

void EventDispatcher::pauseEventListenersForTarget(Node* node) {
    for (auto& listener : listeners_)
        if (listener->node_ == node)
            listener->paused_ = true;
}

void EventDispatcher::resumeEventListenersForTarget(Node* node) {
    for (auto& listener : listeners_)
        if (listener->node_ == node)
            listener->paused_ = false;
}

std::vector<EventListener*> EventDispatcher::orderedListeners(bool touch) const {
    std::vector<EventListener*> before, sceneGraph, after;
    for (const auto& listener : listeners_) {
        if (isTouch(listener.get()) != touch)
            continue;
        // Priorities -5, -1, 0 and 3 are asked as -5, -1, the scene graph, 0, 3.
        if (!listener->node_)
            (listener->fixedPriority_ < 0 ? before : after).push_back(listener.get());
        else
            sceneGraph.push_back(listener.get());
    }
    auto byPriority = [](const EventListener* a, const EventListener* b) {
        if (a->fixedPriority_ != b->fixedPriority_)
            return a->fixedPriority_ < b->fixedPriority_;
        return a->order_ < b->order_;
    };
    std::sort(before.begin(), before.end(), byPriority);
    std::sort(after.begin(), after.end(), byPriority);

    // The node drawn last (on top) is asked first; nodes outside the running scene take no part.
    DrawingNumbers drawingOrder(sceneGraph);
    drawingOrder.numberFrom(NodeServices::shared().getRunningScene());
    // Must come before the sort: NOT_DRAWN is the largest number, so undrawn nodes would otherwise
    // count as topmost.
    std::erase_if(sceneGraph, [&](const EventListener* l) {
        return drawingOrder.of(l->node_) == DrawingNumbers::NOT_DRAWN;
    });
    std::sort(sceneGraph.begin(), sceneGraph.end(), [&](const EventListener* a, const EventListener* b) {
        std::size_t da = drawingOrder.of(a->node_), db = drawingOrder.of(b->node_);
        if (da != db)
            return da > db;
        return a->order_ < b->order_;
    });

    std::vector<EventListener*> result = std::move(before);
    result.insert(result.end(), sceneGraph.begin(), sceneGraph.end());
    result.insert(result.end(), after.begin(), after.end());
    return result;
}

namespace {

// Whether the listener takes part in new events right now.
bool isListening(const EventListener* listener) {
    // Asked again just before each call, because an earlier handler in the same dispatch may have
    // removed, disabled or paused this listener, or taken its node out of the running scene.
    if (!listener->isRegistered() || !listener->isEnabled() || listener->isPaused())
        return false;
    return !listener->getNode() || listener->getNode()->isRunning();
}

} // namespace

void EventDispatcher::holdInput() {
    // Holds nest, and only the outermost one cancels the touches in progress. After two holds,
    // input returns with the second release.
    if (holds_++ > 0)
        return;
    // One at a time: a cancel handler may itself end other touches.
    while (!activeTouches_.empty()) {
        RefPtr<Touch> touch = activeTouches_.front();
        cancelTouch(touch->getId(), touch->getLocation());
    }
}

void EventDispatcher::releaseInput() {
    if (holds_ == 0) {
        log("EventDispatcher: input released more often than held");
        return;
    }
    --holds_;
}

void EventDispatcher::quietTouches(float seconds) {
    // Written as a negation so that NaN is turned away along with zero and negative times.
    if (!(seconds > 0))
        return;
    // A shorter request never cuts a running quiet time: with 0.5 s left, asking for 0.2 s leaves
    // 0.5 s. Keys are not affected.
    quietLeft_ = std::max(quietLeft_, seconds);
    // One at a time: a cancel handler may itself end other touches.
    while (!activeTouches_.empty()) {
        RefPtr<Touch> touch = activeTouches_.front();
        cancelTouch(touch->getId(), touch->getLocation());
    }
}

void EventDispatcher::update(float dt) {
    if (quietLeft_ > 0)
        quietLeft_ = std::max(0.0f, quietLeft_ - dt);
}

void EventDispatcher::dispatchTouch(TouchPhase phase, int id, const Vec2& location) {
    if (holds_ > 0)
        return; // a touch that begins now is unknown later, so its moves and end are dropped as well
    auto quiet = std::find(quietTouchIds_.begin(), quietTouchIds_.end(), id);
    if (quiet != quietTouchIds_.end()) {
        // The rest of a touch that began in a quiet time: dropped until the finger lifts.
        if (phase == TouchPhase::BEGAN && quietLeft_ <= 0)
            quietTouchIds_.erase(quiet);
        else {
            if (phase == TouchPhase::ENDED || phase == TouchPhase::CANCELLED)
                quietTouchIds_.erase(quiet);
            return;
        }
    }
    if (quietLeft_ > 0) {
        if (phase == TouchPhase::BEGAN)
            quietTouchIds_.push_back(id);
        return;
    }
    deliverTouch(phase, id, location);
}

void EventDispatcher::cancelTouch(int id, const Vec2& location) {
    // Goes past the filters in dispatchTouch on purpose: holdInput and quietTouches have already
    // set their state, so the cancel would be dropped there, the touch would stay active and their
    // loops would not end.
    deliverTouch(TouchPhase::CANCELLED, id, location);
}

void EventDispatcher::deliverTouch(TouchPhase phase, int id, const Vec2& location) {
    auto found = std::find_if(activeTouches_.begin(), activeTouches_.end(),
                              [id](const RefPtr<Touch>& t) { return t->getId() == id; });

    // Retained for the whole dispatch: handlers may remove listeners (and their nodes).
    std::vector<RefPtr<EventListener>> ordered;
    for (EventListener* listener : orderedListeners(true))
        ordered.emplace_back(listener);

    if (phase == TouchPhase::BEGAN) {
        if (found != activeTouches_.end()) {
            // A finger that goes down again without having been lifted: end the old touch first.
            log("EventDispatcher: touch %d began twice; the first one is cancelled", id);
            cancelTouch(id, (*found)->getLocation());
            // The cancel handlers may have added, removed or paused listeners, so the order is
            // taken again.
            ordered.clear();
            for (EventListener* listener : orderedListeners(true))
                ordered.emplace_back(listener);
        }
        RefPtr<Touch> touch(Touch::create(id, location));
        // Recorded even if no listener claims it, so that a second beginning with the same id is
        // noticed and a hold can end it.
        activeTouches_.push_back(touch);
        for (auto& held : ordered) {
            auto* listener = static_cast<EventListenerTouchOneByOne*>(held.get());
            if (!isListening(listener) || !listener->onTouchBegan)
                continue;
            Event event;
            event.setCurrentTarget(listener->getNode());
            bool claimed = listener->onTouchBegan(touch.get(), &event);
            // The handler may have removed its own listener; a claim stored now would survive
            // until that listener is added again.
            if (claimed && listener->isRegistered()) {
                listener->claimedTouches_.push_back(id);
                // Swallowing takes effect only with a claim. Without it the touch goes on, and
                // several listeners can claim the same one.
                if (listener->swallow_)
                    break;
            }
            if (event.isStopped())
                break;
        }
        return;
    }

    if (found == activeTouches_.end())
        return; // a move or an end without its beginning: nobody claimed it
    RefPtr<Touch> touch = *found;
    touch->moveTo(location);
    bool ends = phase != TouchPhase::MOVED;
    // Taken off before the handlers run, so a handler that starts a hold does not cancel this
    // touch a second time. The RefPtr above keeps it alive.
    if (ends)
        activeTouches_.erase(found);

    for (auto& held : ordered) {
        auto* listener = static_cast<EventListenerTouchOneByOne*>(held.get());
        auto claim = std::find(listener->claimedTouches_.begin(), listener->claimedTouches_.end(), id);
        if (claim == listener->claimedTouches_.end())
            continue;
        if (ends)
            listener->claimedTouches_.erase(claim);
        // A paused or disabled listener keeps its claim through moves and can hear later ones once
        // it is resumed, but an end that comes meanwhile has already used up the claim and is not
        // reported to it.
        if (!listener->isRegistered() || !listener->isEnabled() || listener->isPaused())
            continue;
        const auto& handler = phase == TouchPhase::MOVED   ? listener->onTouchMoved
                              : phase == TouchPhase::ENDED ? listener->onTouchEnded
                                                           : listener->onTouchCancelled;
        if (!handler)
            continue;
        Event event;
        event.setCurrentTarget(listener->getNode());
        handler(touch.get(), &event);
        if (event.isStopped())
            break;
    }
    if (ends) {
        // A claim held by a listener that is now outside the ordered list (its node left) is dropped too.
        for (auto& listener : listeners_)
            if (auto* touchListener = dynamic_cast<EventListenerTouchOneByOne*>(listener.get()))
                std::erase(touchListener->claimedTouches_, id);
    }
}

void EventDispatcher::dispatchKey(KeyCode code, bool pressed) {
    auto dropped = std::find(droppedKeys_.begin(), droppedKeys_.end(), code);
    if (holds_ > 0) {
        // Repeated presses during a hold are noted once, so a single release clears the key.
        if (pressed && dropped == droppedKeys_.end())
            droppedKeys_.push_back(code);
        else if (!pressed && dropped != droppedKeys_.end())
            droppedKeys_.erase(dropped);
        return;
    }
    if (!pressed && dropped != droppedKeys_.end()) {
        droppedKeys_.erase(dropped); // the release of a key pressed while input was held
        return;
    }
    std::vector<RefPtr<EventListener>> ordered;
    for (EventListener* listener : orderedListeners(false))
        ordered.emplace_back(listener);
    for (auto& held : ordered) {
        // orderedListeners(false) returns everything that is not a touch listener, so the type is
        // checked here.
        auto* listener = dynamic_cast<EventListenerKeyboard*>(held.get());
        if (!listener || !isListening(listener))
            continue;
        const auto& handler = pressed ? listener->onKeyPressed : listener->onKeyReleased;
        if (!handler)
            continue;
        Event event;
        event.setCurrentTarget(listener->getNode());
        handler(code, &event);
        if (event.isStopped())
            break;
    }
}

} // namespace engine
