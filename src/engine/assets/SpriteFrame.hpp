#pragma once

#include "engine/assets/Texture.hpp"
#include "engine/base/Geometry.hpp"
#include "engine/base/Ref.hpp"

#include <string>

namespace engine {

// A region of a texture (in pixels, top-left origin as in the sheet), possibly stored rotated by 90 degrees
// clockwise and trimmed: `offset` moves the trimmed region's centre from the centre of `originalSize`.
class SpriteFrame : public Ref {
public:
    static SpriteFrame* create(Texture* texture, const Rect& rect, bool rotated, const Vec2& offset,
                               const Size& originalSize, const std::string& name);
    // The whole texture.
    static SpriteFrame* createWithTexture(Texture* texture, const std::string& name);

    Texture* getTexture() const { return texture_.get(); }
    const Rect& getRect() const { return rect_; }
    bool isRotated() const { return rotated_; }
    const Vec2& getOffset() const { return offset_; }
    const Size& getOriginalSize() const { return originalSize_; }
    const std::string& getName() const { return name_; }

private:
    SpriteFrame() = default;
    RefPtr<Texture> texture_;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
    std::string name_;
};

} // namespace engine
