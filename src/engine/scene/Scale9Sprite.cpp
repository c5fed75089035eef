#include "engine/scene/Scale9Sprite.hpp"

#include "engine/render/Renderer.hpp"

#include <algorithm>

namespace engine {

namespace {

// Splits a destination length into the three slice lengths: the caps keep their size, the middle takes
// the rest; a destination shorter than both caps shrinks the caps in proportion and drops the middle.
void sliceLengths(float first, float last, float total, float out[3]) {
    float caps = first + last;
    if (total >= caps || caps <= 0) {
        out[0] = first;
        out[1] = std::max(0.0f, total - caps);
        out[2] = last;
        return;
    }
    float k = total / caps;
    out[0] = first * k;
    out[1] = 0;
    out[2] = last * k;
}

} // namespace

Scale9Sprite* Scale9Sprite::create(const std::string& file) {
    return makeAutoreleased(new Scale9Sprite(),
                            [&](Scale9Sprite& sprite) { return sprite.initWithFile(file); });
}

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& capInsets) {
    return makeAutoreleased(new Scale9Sprite(),
                            [&](Scale9Sprite& sprite) { return sprite.initWithFile(file, capInsets); });
}

bool Scale9Sprite::initWithFile(const std::string& file) {
    return initWithFile(file, Rect());
}

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& capInsets) {
    if (!Sprite::initWithFile(file))
        return false;
    originalSize_ = frame_->getRect().size;
    setCapInsets(capInsets);
    return true;
}

void Scale9Sprite::setCapInsets(const Rect& capInsets) {
    const float w = originalSize_.width, h = originalSize_.height;
    if (capInsets.size.width <= 0 || capInsets.size.height <= 0) {
        capInsets_ = Rect(w / 3, h / 3, w / 3, h / 3);
        return;
    }
    // Keep the centre inside the picture so no slice samples outside it.
    float x = std::clamp(capInsets.origin.x, 0.0f, w);
    float y = std::clamp(capInsets.origin.y, 0.0f, h);
    capInsets_ = Rect(x, y, std::min(capInsets.size.width, w - x), std::min(capInsets.size.height, h - y));
}

void Scale9Sprite::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    Texture* texture = getTexture();
    if (!texture || texture->getPixelsWide() <= 0 || texture->getPixelsHigh() <= 0)
        return;
    const Rect& region = frame_->getRect();
    const float tw = static_cast<float>(texture->getPixelsWide());
    const float th = static_cast<float>(texture->getPixelsHigh());

    // Picture columns left to right and rows top to bottom (pixels).
    const float srcX[4] = {0, capInsets_.getMinX(), capInsets_.getMaxX(), originalSize_.width};
    const float srcY[4] = {0, capInsets_.getMinY(), capInsets_.getMaxY(), originalSize_.height};
    float widths[3], heights[3];
    sliceLengths(srcX[1], srcX[3] - srcX[2], contentSize_.width, widths);
    // Rows are laid out bottom-up in node space, so the picture's last row comes first.
    sliceLengths(srcY[3] - srcY[2], srcY[1], contentSize_.height, heights);

    Color3B color = getDisplayedColor();
    const Color4B tint{color.r, color.g, color.b, getDisplayedOpacity()};
    float dstY = 0;
    for (int row = 0; row < 3; ++row) {
        const int srcRow = 2 - row; // picture row shown in this node row
        float dstX = 0;
        for (int col = 0; col < 3; ++col) {
            float dw = widths[col], dh = heights[row];
            float sw = srcX[col + 1] - srcX[col], sh = srcY[srcRow + 1] - srcY[srcRow];
            if (dw > 0 && dh > 0 && sw > 0 && sh > 0) {
                Vec2 corners[4] = {
                    nodeToWorld.apply(Vec2(dstX, dstY)), nodeToWorld.apply(Vec2(dstX + dw, dstY)),
                    nodeToWorld.apply(Vec2(dstX + dw, dstY + dh)), nodeToWorld.apply(Vec2(dstX, dstY + dh))};
                float u0 = (region.origin.x + srcX[col]) / tw, u1 = (region.origin.x + srcX[col + 1]) / tw;
                float v0 = (region.origin.y + srcY[srcRow]) / th,
                      v1 = (region.origin.y + srcY[srcRow + 1]) / th;
                Vec2 uvs[4] = {Vec2(u0, v1), Vec2(u1, v1), Vec2(u1, v0), Vec2(u0, v0)};
                renderer.drawQuad(texture, corners, uvs, tint);
            }
            dstX += dw;
        }
        dstY += heights[row];
    }
}

} // namespace engine
