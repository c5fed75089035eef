#pragma once

#include "engine/base/Geometry.hpp"

#include <string>

namespace engine {

enum class ResolutionPolicy { EXACT_FIT, NO_BORDER, SHOW_ALL, FIXED_HEIGHT, FIXED_WIDTH };

// The drawing surface: a frame of pixels and the design area mapped onto it.
class View {
public:
    explicit View(const std::string& title = "");
    const std::string& getTitle() const { return title_; }
    void setFrameSize(float width, float height);
    const Size& getFrameSize() const { return frameSize_; }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    const Size& getDesignResolutionSize() const { return designSize_; }
    ResolutionPolicy getResolutionPolicy() const { return policy_; }
    // With exact fit: the design size, whatever the frame.
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    // Frame pixel (origin top-left, y down) to design point (origin bottom-left, y up) and back.
    Vec2 framePixelToDesign(const Vec2& pixel) const;
    Vec2 designToFramePixel(const Vec2& point) const;

private:
    void updateScale();
    std::string title_;
    Size frameSize_{1024, 614};
    Size designSize_{1024, 614};
    ResolutionPolicy policy_ = ResolutionPolicy::EXACT_FIT;
    float scaleX_ = 1, scaleY_ = 1;
    Size visibleSize_{1024, 614};
    Vec2 visibleOrigin_;
};

} // namespace engine
