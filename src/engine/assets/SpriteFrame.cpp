/*
 * Builds sprite frames from a texture region or a whole texture; both factories return null
 * without a texture, and the whole-texture one goes through the general one.
 */
#include "engine/assets/SpriteFrame.hpp"

namespace engine {

// The rect is not checked against the texture here; the sheet loader does that before calling.
SpriteFrame* SpriteFrame::create(Texture* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize, const std::string& name) {
    if (!texture)
        return nullptr;
    return makeAutoreleased(new SpriteFrame(), [&](SpriteFrame& frame) {
        frame.texture_ = texture;
        frame.rect_ = rect;
        frame.rotated_ = rotated;
        frame.offset_ = offset;
        // A sheet without a source size is untrimmed: the original is the region itself (upright).
        frame.originalSize_ = (originalSize.width > 0 && originalSize.height > 0)
                                  ? originalSize
                                  : (rotated ? Size(rect.size.height, rect.size.width) : rect.size);
        frame.name_ = name;
    });
}

SpriteFrame* SpriteFrame::createWithTexture(Texture* texture, const std::string& name) {
    // Tested before create's own check because the size is read from the texture first.
    if (!texture)
        return nullptr;
    Size size = texture->getContentSize();
    return create(texture, Rect(Vec2(), size), false, Vec2(), size, name);
}

} // namespace engine
