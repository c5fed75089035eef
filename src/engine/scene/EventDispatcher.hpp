#pragma once

#include "engine/base/Ref.hpp"
#include "engine/scene/Touch.hpp"

#include <functional>
#include <vector>

namespace engine {

class Node;

// Passed to handlers; a handler may stop the event from reaching lower listeners.
class Event {
public:
    void stopPropagation() { stopped_ = true; }
    bool isStopped() const { return stopped_; }
    // The node whose listener is being called.
    Node* getCurrentTarget() const { return currentTarget_; }
    void setCurrentTarget(Node* node) { currentTarget_ = node; }

private:
    bool stopped_ = false;
    Node* currentTarget_ = nullptr;
};

class EventListener : public Ref {
public:
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    // The node it follows (scene-graph priority) or null (fixed priority).
    Node* getNode() const { return node_; }
    int getFixedPriority() const { return fixedPriority_; }
    bool isPaused() const { return paused_; }
    // True while the listener is added to a dispatcher.
    bool isRegistered() const { return registered_; }

protected:
    friend class EventDispatcher;
    bool enabled_ = true;
    bool paused_ = false;
    bool registered_ = false;
    Node* node_ = nullptr;
    int fixedPriority_ = 0;
    unsigned long order_ = 0;
};

// Gets one touch at a time: a touch is claimed when onTouchBegan returns true, and the listener then receives
// its moves and its end (or cancel). A claiming listener with swallowing on hides the touch from every lower
// one.
class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();
    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;
    void setSwallowTouches(bool swallow) { swallow_ = swallow; }
    bool isSwallowTouches() const { return swallow_; }

private:
    friend class EventDispatcher;
    bool swallow_ = false;
    std::vector<int> claimedTouches_;
};

enum class KeyCode { NONE, BACK, ESCAPE, BACKSPACE, ENTER, SPACE, OTHER };

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();
    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;
};

// Delivers touches and keys. Listeners with scene-graph priority follow their node: they hear events only
// while the node is running and not paused, and the node drawn on top is asked first. Fixed-priority
// listeners come before (priority < 0) or after (> 0) them. Listeners may be added and removed from inside
// handlers.
//
// Input can be held (a scene transition holds it while it runs): then no touch or key reaches any listener.
// Touches in progress when the hold begins are cancelled; touches that begin while it lasts are never
// delivered, not even their later moves and ends; keys pressed while it lasts are dropped, and so are their
// releases, also when those come after the hold.
class EventDispatcher {
public:
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node);
    void pauseEventListenersForTarget(Node* node);
    void resumeEventListenersForTarget(Node* node);

    enum class TouchPhase { BEGAN, MOVED, ENDED, CANCELLED };
    // Delivers one touch event (the dispatcher keeps the Touch objects per finger id).
    void dispatchTouch(TouchPhase phase, int id, const Vec2& location);
    // The back key on a keyboard listener is KeyCode::BACK (Escape and Backspace map to it in a window).
    void dispatchKey(KeyCode code, bool pressed);
    std::size_t listenerCount() const { return listeners_.size(); }

    // Holds input until the matching releaseInput (holds nest). The first hold cancels every touch in
    // progress: its claiming listeners get onTouchCancelled.
    void holdInput();
    void releaseInput();
    bool isInputHeld() const { return holds_ > 0; }

    // Keeps touches from every listener for `seconds` (a popup that just closed: the rest of the gesture
    // and a quick second tap must not land on what lay beneath it). Touches in progress are cancelled;
    // touches that begin before the time is up are never delivered, not even their later moves and ends.
    // Keys are not affected. A longer quiet already running is kept.
    void quietTouches(float seconds);
    bool isQuiet() const { return quietLeft_ > 0; }
    // Counts the quiet down; called once a frame with the frame's time.
    void update(float dt);

private:
    std::vector<EventListener*> orderedListeners(bool touch) const;
    // Delivers a touch event whether input is held or not.
    void deliverTouch(TouchPhase phase, int id, const Vec2& location);
    void cancelTouch(int id, const Vec2& location);
    std::vector<RefPtr<EventListener>> listeners_;
    std::vector<RefPtr<Touch>> activeTouches_;
    // Keys whose press was dropped while input was held: their release is dropped too.
    std::vector<KeyCode> droppedKeys_;
    // Touches begun while touches were quiet: their moves and ends are dropped too.
    std::vector<int> quietTouchIds_;
    float quietLeft_ = 0;
    int holds_ = 0;
    unsigned long nextOrder_ = 0;
};

} // namespace engine
