/*
 * Builds larger actions out of smaller ones by turning the parent's time into the time or progress
 * of its children. Each composite retains its children, starts them on its own target and stops
 * those still running when it is stopped itself. A child's update may stop the parent or change
 * its target, so the loops remember the target they began with and give up once it differs.
 * Sequence and RepeatForever work from raw frame time in step(), while Spawn and Repeat work from
 * the fraction given to update(). Sequence accepts a fraction too, which lets it be nested.
 */
#include "engine/action/CompositeActions.hpp"

#include "engine/base/Log.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {

// The result keeps the order of the input and holds a reference to each action. Since no null gets
// through, the loops over the children can call them unchecked.
std::vector<RefPtr<FiniteTimeAction>> keepNonNull(const std::vector<FiniteTimeAction*>& actions) {
    std::vector<RefPtr<FiniteTimeAction>> kept;
    for (auto* action : actions) {
        if (action)
            kept.emplace_back(action);
        else
            log("Action: a null action in a sequence or spawn is skipped");
    }
    return kept;
}

} // namespace

// --- Sequence ---

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
    return createWithArray(std::vector<FiniteTimeAction*>(actions));
}

Sequence* Sequence::createWithArray(const std::vector<FiniteTimeAction*>& actions) {
    return makeAutoreleased(new Sequence(), [&](Sequence& sequence) {
        sequence.actions_ = keepNonNull(actions);
        double total = 0;
        for (auto& action : sequence.actions_) {
            // Each child's start is the sum of the durations before it: 0.5, 0 and 1 give starts
            // of 0, 0.5 and 0.5 and a total of 1.5.
            sequence.startTimes_.push_back(total);
            total += action->getDuration();
        }
        sequence.initWithDuration(static_cast<float>(total));
    });
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // No child is started here; advanceTo() starts each one when its turn comes, so it begins from
    // the state the previous child left.
    current_ = 0;
    currentStarted_ = false;
}

void Sequence::stop() {
    // Children before the current one were stopped as they finished, and later ones never started,
    // so at most one needs stopping.
    if (current_ < actions_.size() && currentStarted_)
        actions_[current_]->stop();
    currentStarted_ = false;
    ActionInterval::stop();
}

void Sequence::step(float dt) {
    elapsed_ += dt;
    advanceTo(elapsed_);
}

void Sequence::update(float t) {
    // At the end every child finishes, whatever rounding the summed durations carry.
    advanceTo(t >= 1 ? std::numeric_limits<double>::infinity() : static_cast<double>(t) * duration_);
}

void Sequence::advanceTo(double time) {
    Node* target = target_;
    while (current_ < actions_.size() && target_ == target && target) {
        // This reference keeps the child alive through the pass, whatever its update does.
        RefPtr<FiniteTimeAction> action = actions_[current_];
        if (!currentStarted_) {
            action->startWithTarget(target);
            currentStarted_ = true;
        }
        double start = startTimes_[current_];
        double duration = action->getDuration();
        // The comparison is strict, so a child finishes exactly at its end and an instant one
        // finishes as soon as it is reached. With durations 0.5 and 1, a time of 0.7 finishes the
        // first child and gives the second (0.7 - 0.5) / 1 = 0.2. An infinite time is never
        // smaller, so it finishes all that remain.
        if (time < start + duration) {
            if (duration > 0)
                action->update(static_cast<float>((time - start) / duration));
            return;
        }
        // This child ends within the time reached: finish it and carry on with the next one.
        action->update(1);
        if (target_ != target)
            return; // the child stopped this sequence (for example by removing its target)
        action->stop();
        ++current_;
        currentStarted_ = false;
    }
}

bool Sequence::isDone() const {
    // Completion depends on the children having run, not on elapsed time; an empty sequence is
    // done at once.
    return current_ >= actions_.size();
}

// --- Spawn ---

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
    return createWithArray(std::vector<FiniteTimeAction*>(actions));
}

Spawn* Spawn::createWithArray(const std::vector<FiniteTimeAction*>& actions) {
    return makeAutoreleased(new Spawn(), [&](Spawn& spawn) {
        spawn.actions_ = keepNonNull(actions);
        float longest = 0;
        for (auto& action : spawn.actions_)
            longest = std::max(longest, action->getDuration());
        spawn.initWithDuration(longest);
    });
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The flags get their size here, one per child, and both stop() and update() index them.
    finished_.assign(actions_.size(), false);
    for (auto& action : actions_)
        action->startWithTarget(target);
}

void Spawn::stop() {
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        if (!finished_[i])
            actions_[i]->stop();
    }
    ActionInterval::stop();
}

void Spawn::update(float t) {
    Node* target = target_;
    double time = static_cast<double>(t) * duration_;
    for (std::size_t i = 0; i < actions_.size() && target_ == target && target; ++i) {
        if (finished_[i])
            continue;
        RefPtr<FiniteTimeAction> action = actions_[i];
        double duration = action->getDuration();
        // Shorter children reach 1 early and are then skipped. With children of 1 and 2 seconds, t
        // = 0.75 is 1.5 seconds: the first finishes and the second is at 0.75. An instant child
        // finishes on the first update.
        double progress = duration > 0 ? std::min(1.0, time / duration) : 1.0;
        action->update(static_cast<float>(progress));
        if (progress >= 1 && target_ == target) {
            // Marked before the call, so that a stop() of the whole spawn arriving from inside it
            // does not stop this child again.
            finished_[i] = true;
            action->stop();
        }
    }
}

// --- Repeat ---

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times) {
    if (!action)
        return nullptr;
    return makeAutoreleased(new Repeat(), [&](Repeat& repeat) {
        repeat.inner_ = action;
        // A count of 0 is raised to 1, so the action runs at least once.
        repeat.times_ = std::max(1u, times);
        repeat.initWithDuration(action->getDuration() * static_cast<float>(repeat.times_));
    });
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    completed_ = 0;
    inner_->startWithTarget(target);
    innerRunning_ = true;
}

void Repeat::stop() {
    if (innerRunning_)
        inner_->stop();
    innerRunning_ = false;
    ActionInterval::stop();
}

void Repeat::update(float t) {
    Node* target = target_;
    double innerDuration = inner_->getDuration();
    // How many runs have ended by this time (all of them at t = 1).
    unsigned int endedBy = times_;
    // For three runs of 2 seconds, t = 0.5 is 3 seconds: floor(1.5) means one run has ended, and
    // the last line sets the second to (3 - 2) / 2 = 0.5. An inner action without length skips
    // this division, and all its runs happen in one update.
    if (t < 1 && innerDuration > 0)
        endedBy = std::min(times_, static_cast<unsigned int>(std::floor(t * duration_ / innerDuration)));
    while (completed_ < endedBy && target_ == target && target) {
        inner_->update(1);
        if (target_ != target)
            return;
        inner_->stop();
        innerRunning_ = false;
        ++completed_;
        // The last run is not followed by a restart, which leaves innerRunning_ false so that
        // stop() does not stop the inner action twice.
        if (completed_ < times_) {
            inner_->startWithTarget(target);
            innerRunning_ = true;
        }
    }
    if (completed_ < times_ && innerRunning_ && target_ == target && innerDuration > 0)
        inner_->update(static_cast<float>((t * duration_ - completed_ * innerDuration) / innerDuration));
}

// --- RepeatForever ---

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (!action)
        return nullptr;
    return makeAutoreleased(new RepeatForever(), [&](RepeatForever& repeat) { repeat.inner_ = action; });
}

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void RepeatForever::stop() {
    inner_->stop();
    ActionInterval::stop();
}

void RepeatForever::step(float dt) {
    Node* target = target_;
    inner_->step(dt);
    // A run that ended restarts with the time it overshot, so a looping animation keeps its pace.
    int guard = 0;
    while (target_ == target && target && inner_->isDone()) {
        // Read before the restart, while the inner action still holds the time of the ended run. A
        // run of 1 second found at 1.25 passes 0.25 on to the next.
        double overshoot = inner_->getElapsed() - inner_->getDuration();
        inner_->stop();
        inner_->startWithTarget(target);
        // The count also limits a long frame over very short runs: past 1000 restarts the rest of
        // the overshoot is dropped, with the inner action freshly started.
        if (inner_->getDuration() <= 0 || ++guard > 1000)
            return; // an empty action would spin for ever within one frame
        inner_->step(static_cast<float>(std::max(0.0, overshoot)));
    }
}

} // namespace engine
