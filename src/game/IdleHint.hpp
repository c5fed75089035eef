#pragma once

#include "engine/base/Geometry.hpp"
#include "engine/base/Ref.hpp"

#include <functional>
#include <string>

namespace engine {
class EventListenerTouchOneByOne;
class Node;
} // namespace engine

// Help for a child who missed the one spoken line: while a step waits for a touch, a while without one
// plays the step's narration again and shows a hand over what to touch; a few times, at growing intervals,
// then the step stays quiet. A touch anywhere removes the hand at once, and the wait starts again when the
// finger is lifted. Timers run on the owner's scheduler (the engine's clock, frozen with the pause box), so
// headless runs replay exactly; a child who acts within the first wait never sees a hint.
//
// The setting "idle_hints" (bool, default true) turns it off: then nothing is scheduled, listened to or
// shown.
class IdleHint {
public:
    // Waits without a touch before each hint; after the last one the step stays quiet.
    static constexpr float kWaits[] = {7, 12, 18};
    // How long the hand stays when nobody touches.
    static constexpr float kShowSeconds = 5;
    static constexpr const char* kNodeName = "idle_hint";

    enum class Gesture {
        Tap,   // the fingertip taps `target`
        Drag,  // the fingertip takes `target` and carries it to `to`
        Scrub, // as Drag, then rubs to and fro at `to`
    };
    struct Step {
        std::string name;            // in the log lines ("opening", "wake", "brush", "cup", "ending")
        std::function<void()> speak; // plays the step's line again
        std::function<engine::Vec2()> target; // where to touch, in world space, asked at each hint
        std::function<engine::Vec2()> to;     // Drag and Scrub: where to take it
        Gesture gesture = Gesture::Tap;
        // While it holds (a box is open, the character is still waking up), a hint that falls due waits
        // for another round of the same length instead.
        std::function<bool()> quiet;
    };

    // `owner` runs the timers and holds the hand (at `zOrder`); it outlives this object (it is its member).
    IdleHint(engine::Node* owner, int zOrder);
    ~IdleHint();
    IdleHint(const IdleHint&) = delete;
    IdleHint& operator=(const IdleHint&) = delete;

    static bool enabled();
    // The step starts to wait for the child; any earlier step's hint ends.
    void arm(Step step);
    // The step is over (or the scene leaves it): no more hints for it.
    void disarm();
    bool isArmed() const { return armed_; }
    // Hints shown in the current step so far.
    int shownCount() const { return shown_; }
    bool isShowing() const;

private:
    void listen();
    void wait();
    void show();
    void removeHand(const char* why);
    void onTouchBegan();
    void onTouchEnded();

    engine::Node* owner_;
    int zOrder_;
    Step step_;
    bool armed_ = false;
    bool fingerDown_ = false;
    int shown_ = 0;
    engine::RefPtr<engine::EventListenerTouchOneByOne> listener_;
};
