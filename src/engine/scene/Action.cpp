/*
 * Keeps the progress of actions: starting an interval or instant rewinds it, a step feeds update,
 * and ActionManager drops the action once isDone holds after a step.
 */
#include "engine/scene/Action.hpp"

#include <algorithm>

namespace engine {

void Action::startWithTarget(Node* target) {
    target_ = target;
    originalTarget_ = target;
}

void Action::stop() {
    // originalTarget_ keeps its value after the stop.
    target_ = nullptr;
}

void Action::update(float) {}

bool Action::isDone() const {
    return true;
}

bool ActionInterval::initWithDuration(float duration) {
    duration_ = std::max(duration, 0.0f);
    elapsed_ = 0;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0;
}

float ActionInterval::progressAt(double elapsed) const {
    // Avoids dividing by zero; setDuration, unlike initWithDuration, can also store a negative.
    if (duration_ <= 0)
        return 1;
    return static_cast<float>(std::clamp(elapsed / duration_, 0.0, 1.0));
}

void ActionInterval::step(float dt) {
    elapsed_ += dt;
    // Overshoot is clamped: 2.1 s into a 2 s action passes 1.
    update(progressAt(elapsed_));
}

bool ActionInterval::isDone() const {
    return elapsed_ >= duration_;
}

void ActionInstant::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    // Lets a restarted action count as pending again.
    done_ = false;
}

void ActionInstant::step(float) {
    done_ = true;
    update(1);
}

bool ActionInstant::isDone() const {
    return done_;
}

} // namespace engine
