/*
 * Builds sprites from a file, a texture or a sprite frame and turns them into textured quads. The
 * create functions pass an init step to makeSprite, and the file and texture routes narrow down to
 * initWithSpriteFrame and then setSpriteFrame, which keeps the frame, its name and the content
 * size together. At draw time frameQuad works out four corners in node space and their texture
 * coordinates, and draw carries the corners into world space and adds colour and opacity. A sprite
 * without a frame is valid and draws nothing.
 */
#include "engine/scene/Sprite.hpp"

#include "engine/assets/SpriteFrameCache.hpp"
#include "engine/assets/TextureCache.hpp"
#include "engine/base/JsonWriter.hpp"
#include "engine/base/Log.hpp"
#include "engine/render/Renderer.hpp"

#include <utility>

namespace engine {

namespace {

// The callback's false result is how a failed init reaches the caller as a null sprite.
template <typename Init> Sprite* makeSprite(Init&& initialise) {
    return makeAutoreleased(new Sprite(), std::forward<Init>(initialise));
}

} // namespace

Sprite* Sprite::create(const std::string& file) {
    return makeSprite([&](Sprite& s) { return s.initWithFile(file); });
}

Sprite* Sprite::create() {
    return makeSprite([](Sprite& s) { return s.init(); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    if (!frame)
        return nullptr;
    return makeSprite([&](Sprite& s) { return s.initWithSpriteFrame(frame); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::shared().getSpriteFrameByName(frameName);
    if (!frame) {
        log("Sprite: no sprite frame %s", frameName.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(frame);
}

Sprite* Sprite::createWithTexture(Texture* texture) {
    if (!texture)
        return nullptr;
    return makeSprite([&](Sprite& s) { return s.initWithTexture(texture); });
}

bool Sprite::init() {
    if (!Node::init())
        return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

bool Sprite::initWithFile(const std::string& file) {
    Texture* texture = TextureCache::shared().addImage(file);
    if (!texture) {
        log("Sprite: cannot load %s", file.c_str());
        return false;
    }
    return initWithTexture(texture);
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame || !init())
        return false;
    setSpriteFrame(frame);
    return true;
}

bool Sprite::initWithTexture(Texture* texture) {
    if (!texture)
        return false;
    // Wraps the whole texture in a frame, so drawing has one path and getImageName gives the
    // texture's name.
    return initWithSpriteFrame(SpriteFrame::createWithTexture(texture, texture->getName()));
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    frame_ = frame;
    // A null frame empties the sprite: the name goes, the content size stays as it was.
    if (!frame) {
        imageName_.clear();
        return;
    }
    imageName_ = frame->getName();
    setContentSize(frame->getOriginalSize());
}

void Sprite::setSpriteFrame(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::shared().getSpriteFrameByName(frameName);
    // An unknown name leaves the current frame showing.
    if (!frame) {
        log("Sprite: no sprite frame %s", frameName.c_str());
        return;
    }
    setSpriteFrame(frame);
}

Texture* Sprite::getTexture() const {
    return frame_ ? frame_->getTexture() : nullptr;
}

bool Sprite::frameQuad(Vec2 corners[4], Vec2 uvs[4]) const {
    Texture* texture = getTexture();
    // The size test keeps the divisions further down from dividing by zero.
    if (!texture || texture->getPixelsWide() <= 0 || texture->getPixelsHigh() <= 0)
        return false;
    const Rect& r = frame_->getRect();
    const Size& original = frame_->getOriginalSize();
    const Vec2& offset = frame_->getOffset();
    const float w = r.size.width, h = r.size.height;

    // The trimmed region sits in the original box, its centre moved by the offset (y up).
    float left = (original.width - w) / 2 + offset.x;
    // With a 100 x 80 original, a 60 x 40 region and offset (10, -5), left is 20 + 10 = 30 and
    // bottom is 20 - 5 = 15; flipping x then gives left 100 - 30 - 60 = 10, the old right margin.
    float bottom = (original.height - h) / 2 + offset.y;
    if (flippedX_)
        left = original.width - left - w;
    if (flippedY_)
        bottom = original.height - bottom - h;
    corners[0] = Vec2(left, bottom);
    corners[1] = Vec2(left + w, bottom);
    corners[2] = Vec2(left + w, bottom + h);
    corners[3] = Vec2(left, bottom + h);

    // Picture coordinates (pixels, top-left origin) of the upright corners bl, br, tr, tl.
    const float x = r.origin.x, y = r.origin.y;
    Vec2 px[4];
    // w and h are the upright size, so a rotated region covers h pixels across and w down: 60 x 40
    // upright is read from an area 40 wide and 60 high.
    if (frame_->isRotated()) {
        // Stored turned 90 degrees clockwise: the upright top edge runs down the region's right side.
        px[0] = Vec2(x, y);
        px[1] = Vec2(x, y + w);
        px[2] = Vec2(x + h, y + w);
        px[3] = Vec2(x + h, y);
    } else {
        px[0] = Vec2(x, y + h);
        px[1] = Vec2(x + w, y + h);
        px[2] = Vec2(x + w, y);
        px[3] = Vec2(x, y);
    }
    // Corners keep their order bl, br, tr, tl; a flip trades picture points between them, which
    // mirrors the picture without reversing the outline.
    if (flippedX_) {
        std::swap(px[0], px[1]);
        std::swap(px[2], px[3]);
    }
    if (flippedY_) {
        std::swap(px[0], px[3]);
        std::swap(px[1], px[2]);
    }
    const float tw = static_cast<float>(texture->getPixelsWide());
    const float th = static_cast<float>(texture->getPixelsHigh());
    for (int i = 0; i < 4; ++i)
        uvs[i] = Vec2(px[i].x / tw, px[i].y / th);
    return true;
}

void Sprite::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    Vec2 corners[4], uvs[4];
    if (!frameQuad(corners, uvs))
        return;
    for (Vec2& corner : corners)
        corner = nodeToWorld.apply(corner);
    Color3B color = getDisplayedColor();
    renderer.drawQuad(getTexture(), corners, uvs, Color4B{color.r, color.g, color.b, getDisplayedOpacity()});
}

void Sprite::collectTextures(std::vector<Texture*>& out) const {
    if (Texture* texture = getTexture())
        out.push_back(texture);
}

void Sprite::writeDumpFields(JsonWriter& out) const {
    out.field("image", std::string_view(imageName_));
}

} // namespace engine
