/*
 * Builds frame animations and keeps them in a cache shared by name. The cache holds a reference to
 * each animation until its name is removed or given another one.
 */
#include "engine/assets/Animation.hpp"

namespace engine {

Animation* Animation::create() {
    return makeAutoreleased(new Animation(), [](Animation&) {});
}

Animation* Animation::createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit,
                                             unsigned int loops) {
    Animation* animation = create();
    // addSpriteFrame() drops null entries, so the animation can have fewer frames, and a shorter
    // duration, than the list passed in.
    for (SpriteFrame* frame : frames)
        animation->addSpriteFrame(frame);
    animation->delayPerUnit_ = delayPerUnit;
    animation->loops_ = loops;
    return animation;
}

void Animation::addSpriteFrame(SpriteFrame* frame) {
    if (frame)
        frames_.emplace_back(frame);
}

AnimationCache& AnimationCache::shared() {
    static AnimationCache cache;
    return cache;
}

void AnimationCache::addAnimation(Animation* animation, const std::string& name) {
    // An existing entry of that name is replaced; a null animation removes it.
    if (animation)
        animations_[name] = animation;
    else
        animations_.erase(name);
}

Animation* AnimationCache::getAnimation(const std::string& name) const {
    auto it = animations_.find(name);
    // The pointer is the cache's own, so a caller that needs it after a removal must hold a
    // reference itself.
    return it == animations_.end() ? nullptr : it->second.get();
}

void AnimationCache::removeAnimation(const std::string& name) {
    animations_.erase(name);
}

void AnimationCache::removeAll() {
    animations_.clear();
}

} // namespace engine
