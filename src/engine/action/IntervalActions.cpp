/*
 * Moves, scales, turns, fades or animates a node as a progress value t goes forward. Each create
 * builds an action that holds only its goal, since the node's state is not known yet.
 * startWithTarget then reads the node's current values, and update works out the value for t from
 * those, so it must run before the first update. Because results come from the start and not from
 * the last step, skipped or uneven updates do not build up error. The moves also take in changes
 * made by others between two updates.
 */
#include "engine/action/IntervalActions.hpp"

#include "engine/scene/Sprite.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

template <typename T> T* autoreleased(T* action, float duration) {
    return makeAutoreleased(action, [duration](T& made) { made.initWithDuration(duration); });
}

// Degrees in (-180, 180].
float shortestTurn(float from, float to) {
    // fmod keeps the sign of the difference and stays within a full turn, so one correction below
    // is enough. From 350 to 10 the difference is -340, which becomes 20.
    float diff = std::fmod(to - from, 360.0f);
    if (diff > 180)
        diff -= 360;
    // Exactly -180 is turned into 180, so a half turn goes the positive way whichever angle is
    // larger.
    if (diff <= -180)
        diff += 360;
    return diff;
}

} // namespace

DelayTime* DelayTime::create(float duration) {
    return autoreleased(new DelayTime(), duration);
}

// Nothing changes on the node; the duration passing is the whole effect.
void DelayTime::update(float) {}

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    return makeAutoreleased(new MoveBy(), [&](MoveBy& action) { action.initWithDuration(duration, delta); });
}

bool MoveBy::initWithDuration(float duration, const Vec2& delta) {
    ActionInterval::initWithDuration(duration);
    delta_ = delta;
    return true;
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
    // Starting equal to start_, so that the first update finds no outside movement.
    previous_ = start_;
}

void MoveBy::update(float t) {
    if (!target_)
        return;
    // Moves made by others meanwhile (another move running at the same time) are kept.
    Vec2 current = target_->getPosition();
    // Whatever moved the node since the last update shifts the start. With a delta of 100, a node
    // left at 50 and pushed to 60 gets a start 10 further on, and so ends at 110.
    start_ += current - previous_;
    Vec2 next = start_ + delta_ * t;
    target_->setPosition(next);
    previous_ = next;
}

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    return makeAutoreleased(new MoveTo(), [&](MoveTo& action) {
        // The zero delta only fills the parameter; the real one needs the node's position and is
        // set at the start.
        action.initWithDuration(duration, Vec2());
        action.end_ = position;
    });
}

void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    // Fixed once here, so a push from elsewhere during the move shifts the end point away from
    // end_ by the same amount.
    delta_ = end_ - target->getPosition();
}

ScaleTo* ScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    auto* action = autoreleased(new ScaleTo(), duration);
    action->endX_ = scaleX;
    action->endY_ = scaleY;
    return action;
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
    deltaX_ = endX_ - startX_;
    deltaY_ = endY_ - startY_;
}

void ScaleTo::update(float t) {
    if (target_)
        target_->setScale(startX_ + deltaX_ * t, startY_ + deltaY_ * t);
}

ScaleBy* ScaleBy::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY) {
    auto* action = autoreleased(new ScaleBy(), duration);
    action->endX_ = scaleX;
    action->endY_ = scaleY;
    return action;
}

void ScaleBy::startWithTarget(Node* target) {
    // Skips ScaleTo's start on purpose: its deltas are set here from the factors.
    ActionInterval::startWithTarget(target); // NOLINT(bugprone-parent-virtual-call)
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
    // endX_/endY_ hold the factors; the deltas reach start * factor.
    deltaX_ = startX_ * endX_ - startX_;
    // A scale of 2 with a factor of 3 gives a delta of 4, so the node ends at 6.
    deltaY_ = startY_ * endY_ - startY_;
}

RotateTo* RotateTo::create(float duration, float degrees) {
    auto* action = autoreleased(new RotateTo(), duration);
    action->end_ = degrees;
    return action;
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getRotation();
    // The rotation set at the end can differ from end_ by full turns: from 350 to 10 it finishes
    // at 370.
    delta_ = shortestTurn(start_, end_);
}

void RotateTo::update(float t) {
    if (target_)
        target_->setRotation(start_ + delta_ * t);
}

RotateBy* RotateBy::create(float duration, float degrees) {
    auto* action = autoreleased(new RotateBy(), duration);
    // Used as given, without shortening, so 720 makes two full turns.
    action->delta_ = degrees;
    return action;
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getRotation();
}

void RotateBy::update(float t) {
    if (target_)
        target_->setRotation(start_ + delta_ * t);
}

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* action = autoreleased(new FadeTo(), duration);
    action->to_ = opacity;
    return action;
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getOpacity();
}

void FadeTo::update(float t) {
    if (!target_)
        return;
    float value = static_cast<float>(from_) + (static_cast<float>(to_) - static_cast<float>(from_)) * t;
    // Rounded and clamped before the cast, because a t outside 0 to 1 can take the value past the
    // range, where a uint8_t would wrap.
    target_->setOpacity(static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)));
}

FadeIn* FadeIn::create(float duration) {
    auto* action = autoreleased(new FadeIn(), duration);
    action->to_ = 255;
    return action;
}

FadeOut* FadeOut::create(float duration) {
    auto* action = autoreleased(new FadeOut(), duration);
    action->to_ = 0;
    return action;
}

Animate* Animate::create(Animation* animation) {
    if (!animation)
        return nullptr;
    return makeAutoreleased(new Animate(), [animation](Animate& action) {
        action.animation_ = animation;
        // The duration covers all the loops, and a loop count of 0 plays once. update must count
        // loops the same way or the frames would run at the wrong speed.
        action.initWithDuration(animation->getDuration() *
                                static_cast<float>(std::max(1u, animation->getLoops())));
    });
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // No frame has this index, so the first update sets one even when it is frame 0.
    lastFrameIndex_ = -1;
    auto* sprite = dynamic_cast<Sprite*>(target);
    originalFrame_ = sprite ? sprite->getSpriteFrame() : nullptr;
}

// Casting a null or non-sprite target gives null, so the restore is skipped then, as it is when no
// original frame was recorded.
void Animate::stop() {
    auto* sprite = dynamic_cast<Sprite*>(target_);
    if (sprite && animation_->getRestoreOriginalFrame() && originalFrame_)
        sprite->setSpriteFrame(originalFrame_.get());
    ActionInterval::stop();
}

void Animate::update(float t) {
    auto* sprite = dynamic_cast<Sprite*>(target_);
    const auto& frames = animation_->getFrames();
    if (!sprite || frames.empty())
        return;
    unsigned int loops = std::max(1u, animation_->getLoops());
    // The whole part counts finished loops and the fraction is the place in the current one. With
    // 2 loops and 4 frames, t = 0.625 gives 1.25, then 0.25 within the loop, then frame 1.
    double position = static_cast<double>(t) * loops;
    // At the end the fraction would fall back to 0 and show the first frame again; 1.0 keeps the
    // last one.
    double withinLoop = t >= 1 ? 1.0 : position - std::floor(position);
    int count = static_cast<int>(frames.size());
    // A place of 1.0 gives an index equal to count, one past the end, hence the limit.
    int index = std::min(count - 1, static_cast<int>(withinLoop * count));
    if (index != lastFrameIndex_) {
        sprite->setSpriteFrame(frames[static_cast<std::size_t>(index)].get());
        lastFrameIndex_ = index;
    }
}

} // namespace engine
