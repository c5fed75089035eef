/*
 * Maps a design area onto a frame of pixels under a resolution policy. Both setters store their
 * input and rerun updateScale, which derives the scales, the visible rectangle and, for the fixed
 * policies, one design dimension. The two point conversions work from that state, so they follow
 * the latest accepted change.
 */
#include "engine/render/View.hpp"

#include "engine/base/Log.hpp"

#include <algorithm>

namespace engine {

View::View(const std::string& title) : title_(title) {
    updateScale();
}

void View::setFrameSize(float width, float height) {
    // Rejected sizes leave the previous mapping intact; a zero would later end up as a divisor.
    if (width <= 0 || height <= 0) {
        log("View::setFrameSize: invalid size %gx%g", width, height);
        return;
    }
    frameSize_ = {width, height};
    updateScale();
}

void View::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (width <= 0 || height <= 0) {
        log("View::setDesignResolutionSize: invalid size %gx%g", width, height);
        return;
    }
    designSize_ = {width, height};
    policy_ = policy;
    updateScale();
}

void View::updateScale() {
    scaleX_ = frameSize_.width / designSize_.width;
    scaleY_ = frameSize_.height / designSize_.height;
    switch (policy_) {
    case ResolutionPolicy::EXACT_FIT:
        break;
    case ResolutionPolicy::NO_BORDER:
        // The larger ratio makes the design area cover the frame on both axes.
        scaleX_ = scaleY_ = std::max(scaleX_, scaleY_);
        break;
    case ResolutionPolicy::SHOW_ALL:
        scaleX_ = scaleY_ = std::min(scaleX_, scaleY_);
        break;
    case ResolutionPolicy::FIXED_HEIGHT:
        // The design height fills the frame; the design width follows the frame's shape.
        scaleX_ = scaleY_;
        // Overwrites the stored width, but a later frame change derives it again from the
        // untouched height. Frame 1600x1200 with design 1000x600 gives scale 2 and width 800.
        designSize_.width = frameSize_.width / scaleX_;
        break;
    case ResolutionPolicy::FIXED_WIDTH:
        scaleY_ = scaleX_;
        designSize_.height = frameSize_.height / scaleY_;
        break;
    }
    if (policy_ == ResolutionPolicy::NO_BORDER) {
        // Part of the design area is cut off; the visible part is centred.
        visibleSize_ = {frameSize_.width / scaleX_, frameSize_.height / scaleY_};
        // Frame 1000x500 with design 500x500 has scale 2, visible size 500x250 and origin (0,
        // 125).
        visibleOrigin_ = {(designSize_.width - visibleSize_.width) / 2,
                          (designSize_.height - visibleSize_.height) / 2};
    } else {
        visibleSize_ = designSize_;
        visibleOrigin_ = {};
    }
}

Size View::getVisibleSize() const {
    return visibleSize_;
}

Vec2 View::getVisibleOrigin() const {
    return visibleOrigin_;
}

Vec2 View::framePixelToDesign(const Vec2& pixel) const {
    // The design area is centred in the frame (show-all leaves borders, no-border overflows).
    float offsetX = (frameSize_.width - designSize_.width * scaleX_) / 2;
    float offsetY = (frameSize_.height - designSize_.height * scaleY_) / 2;
    // Flips y before removing the offset. Pixels in a show-all border give points outside the
    // design area, not clamped ones.
    return {(pixel.x - offsetX) / scaleX_, (frameSize_.height - pixel.y - offsetY) / scaleY_};
}

Vec2 View::designToFramePixel(const Vec2& point) const {
    float offsetX = (frameSize_.width - designSize_.width * scaleX_) / 2;
    float offsetY = (frameSize_.height - designSize_.height * scaleY_) / 2;
    return {point.x * scaleX_ + offsetX, frameSize_.height - (point.y * scaleY_ + offsetY)};
}

} // namespace engine
