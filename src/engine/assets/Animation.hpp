/*
 * Holds the data of a frame animation and a cache of such animations by name. An Animation stores
 * its frames, timing and loop count but no playback position, so an action that plays it keeps the
 * progress and several can share one object.
 */
#pragma once

#include "engine/assets/SpriteFrame.hpp"
#include "engine/base/Ref.hpp"

#include <map>
#include <string>
#include <vector>

namespace engine {

// A frame animation: frames shown one after another, `delayPerUnit` seconds each.
class Animation : public Ref {
public:
    static Animation* create();
    static Animation* createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit,
                                             unsigned int loops = 1);
    void addSpriteFrame(SpriteFrame* frame);
    const std::vector<RefPtr<SpriteFrame>>& getFrames() const { return frames_; }
    void setDelayPerUnit(float delay) { delayPerUnit_ = delay; }
    float getDelayPerUnit() const { return delayPerUnit_; }
    void setLoops(unsigned int loops) { loops_ = loops; }
    unsigned int getLoops() const { return loops_; }
    // Put the first frame back on the sprite when the animation ends.
    void setRestoreOriginalFrame(bool restore) { restoreOriginalFrame_ = restore; }
    bool getRestoreOriginalFrame() const { return restoreOriginalFrame_; }
    // The length of one pass, without loops: 4 frames at 0.1 s give 0.4 s whatever loops_ is.
    // Animate multiplies by the loops itself.
    float getDuration() const { return delayPerUnit_ * static_cast<float>(frames_.size()); }

private:
    // Private, so instances come from the create functions, which hand them out autoreleased.
    Animation() = default;
    std::vector<RefPtr<SpriteFrame>> frames_;
    float delayPerUnit_ = 0;
    unsigned int loops_ = 1;
    // The frame put back is the one the sprite showed before Animate started, which need not be
    // the first in frames_.
    bool restoreOriginalFrame_ = false;
};

// Animations by name; holds one reference each.
class AnimationCache {
public:
    static AnimationCache& shared();
    void addAnimation(Animation* animation, const std::string& name);
    Animation* getAnimation(const std::string& name) const;
    void removeAnimation(const std::string& name);
    void removeAll();
    std::size_t size() const { return animations_.size(); }

private:
    std::map<std::string, RefPtr<Animation>> animations_;
};

} // namespace engine
