#pragma once

#include "engine/base/Ref.hpp"

namespace engine {

class Node;

// Something a node does over time. An action runs on one target at a time; composite actions start
// their inner actions themselves. Time is in seconds.
class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    // Called when the action starts on `target` (also when a Sequence or Repeat restarts it).
    virtual void startWithTarget(Node* target);
    // Called when the action ends or is stopped.
    virtual void stop();
    // Advances by `dt` seconds.
    virtual void step(float dt) = 0;
    // Applies the state at normalised time t in 0..1.
    virtual void update(float t);
    virtual bool isDone() const;

    Node* getTarget() const { return target_; }
    Node* getOriginalTarget() const { return originalTarget_; }
    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }

protected:
    Action() = default;
    Node* target_ = nullptr;
    Node* originalTarget_ = nullptr;
    int tag_ = INVALID_TAG;
};

// An action with a duration.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return duration_; }
    void setDuration(float duration) { duration_ = duration; }

protected:
    float duration_ = 0;
};

// Runs over its duration: `update` receives elapsed / duration, clamped to 0..1; done once elapsed >=
// duration.
class ActionInterval : public FiniteTimeAction {
public:
    bool initWithDuration(float duration);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    float getElapsed() const { return static_cast<float>(elapsed_); }

protected:
    // Normalised time for an elapsed time (an action of duration 0 is at its end at once).
    float progressAt(double elapsed) const;
    // Kept in double: frames add 1/60 s each, and a float sum would drift off the frame where the
    // action should end.
    double elapsed_ = 0;
};

// Happens at once: `update(1)` on its first step.
class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;

protected:
    bool done_ = false;
};

} // namespace engine
