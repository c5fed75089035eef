#include "engine/scene/ProgressBar.hpp"

#include "engine/base/JsonWriter.hpp"
#include "engine/render/Renderer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace engine {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// Maps node-space points inside the sprite's quad to texture coordinates (the quad is a parallelogram
// in texture space, so the mapping is affine).
struct UvMap {
    Vec2 origin, size, uvOrigin, uvAlongX, uvAlongY;
    Vec2 operator()(const Vec2& p) const {
        float fx = size.x != 0 ? (p.x - origin.x) / size.x : 0;
        float fy = size.y != 0 ? (p.y - origin.y) / size.y : 0;
        return uvOrigin + uvAlongX * fx + uvAlongY * fy;
    }
};

// Clockwise angle from 12 o'clock of `p` seen from `centre`, in [0, 2pi).
float clockAngle(const Vec2& centre, const Vec2& p) {
    float angle = std::atan2(p.x - centre.x, p.y - centre.y);
    return angle < 0 ? angle + kTwoPi : angle;
}

} // namespace

ProgressBar* ProgressBar::create(Sprite* sprite) {
    return makeAutoreleased(new ProgressBar(), [&](ProgressBar& bar) { return bar.initWithSprite(sprite); });
}

bool ProgressBar::initWithSprite(Sprite* sprite) {
    if (!sprite || !Node::init())
        return false;
    sprite_ = sprite;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(sprite->getContentSize());
    return true;
}

void ProgressBar::setPercentage(float percentage) {
    if (std::isnan(percentage))
        percentage = 0;
    percentage_ = std::clamp(percentage, 0.0f, 100.0f);
}

void ProgressBar::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    if (!sprite_ || percentage_ <= 0)
        return;
    Vec2 quad[4], uvs[4];
    if (!sprite_->frameQuad(quad, uvs))
        return;
    const float minX = std::min(quad[0].x, quad[1].x), maxX = std::max(quad[0].x, quad[1].x);
    const float minY = std::min(quad[0].y, quad[3].y), maxY = std::max(quad[0].y, quad[3].y);
    UvMap uvOf{quad[0], Vec2(quad[1].x - quad[0].x, quad[3].y - quad[0].y), uvs[0], uvs[1] - uvs[0],
               uvs[3] - uvs[0]};

    Color3B own = getDisplayedColor(), spriteColor = sprite_->getColor();
    auto mul = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * b + 127) / 255); };
    const Color4B tint{mul(own.r, spriteColor.r), mul(own.g, spriteColor.g), mul(own.b, spriteColor.b),
                       mul(getDisplayedOpacity(), sprite_->getOpacity())};
    const float alpha = percentage_ / 100.0f;
    const float cw = contentSize_.width, ch = contentSize_.height;

    if (type_ == Type::BAR) {
        // Each axis that changes shows `alpha` of the box, placed so the midpoint divides it in proportion.
        float fracX = barChangeRate_.x * alpha + (1 - barChangeRate_.x);
        float fracY = barChangeRate_.y * alpha + (1 - barChangeRate_.y);
        float x0 = std::max(minX, midpoint_.x * (1 - fracX) * cw);
        float x1 = std::min(maxX, (midpoint_.x + (1 - midpoint_.x) * fracX) * cw);
        float y0 = std::max(minY, midpoint_.y * (1 - fracY) * ch);
        float y1 = std::min(maxY, (midpoint_.y + (1 - midpoint_.y) * fracY) * ch);
        if (x1 <= x0 || y1 <= y0)
            return;
        Vec2 local[4] = {Vec2(x0, y0), Vec2(x1, y0), Vec2(x1, y1), Vec2(x0, y1)};
        Vec2 corners[4], cornerUvs[4];
        for (int i = 0; i < 4; ++i) {
            corners[i] = nodeToWorld.apply(local[i]);
            cornerUvs[i] = uvOf(local[i]);
        }
        renderer.drawQuad(sprite_->getTexture(), corners, cornerUvs, tint);
        return;
    }

    // Radial: a fan from the centre over the box outline, from 12 o'clock clockwise (or counter-clockwise
    // when reversed, done by mirroring x around the centre).
    const float cx = std::clamp(midpoint_.x * cw, minX, maxX);
    const float cy = std::clamp(midpoint_.y * ch, minY, maxY);
    auto mirror = [&](const Vec2& p) { return reverse_ ? Vec2(2 * cx - p.x, p.y) : p; };
    const float bx0 = reverse_ ? 2 * cx - maxX : minX, bx1 = reverse_ ? 2 * cx - minX : maxX;
    const Vec2 centre(cx, cy);
    const float sweep = alpha * kTwoPi;

    // Reused between draws (drawing runs on the main thread only) so a running gauge allocates nothing.
    static std::vector<Vec2> outline;
    static std::vector<RenderVertex> triangles;
    outline.clear();
    triangles.clear();
    outline.emplace_back(cx, maxY);
    const Vec2 boxCorners[4] = {Vec2(bx1, maxY), Vec2(bx1, minY), Vec2(bx0, minY), Vec2(bx0, maxY)};
    for (const Vec2& corner : boxCorners) {
        float angle = clockAngle(centre, corner);
        // A corner straight above the centre belongs to the end of the sweep, not its start.
        if (angle == 0 && corner.x <= cx)
            angle = kTwoPi;
        if (angle < sweep)
            outline.push_back(corner);
    }
    if (alpha >= 1) {
        outline.emplace_back(cx, maxY);
    } else {
        Vec2 dir(std::sin(sweep), std::cos(sweep));
        const float inf = std::numeric_limits<float>::infinity();
        float tx = dir.x > 1e-6f ? (bx1 - cx) / dir.x : dir.x < -1e-6f ? (bx0 - cx) / dir.x : inf;
        float ty = dir.y > 1e-6f ? (maxY - cy) / dir.y : dir.y < -1e-6f ? (minY - cy) / dir.y : inf;
        float t = std::min(tx, ty);
        if (!std::isfinite(t))
            t = 0;
        outline.push_back(centre + dir * t);
    }

    auto vertex = [&](const Vec2& mirrored) {
        Vec2 local = mirror(mirrored);
        return RenderVertex{nodeToWorld.apply(local), tint, uvOf(local)};
    };
    for (std::size_t i = 0; i + 1 < outline.size(); ++i) {
        triangles.push_back(vertex(centre));
        triangles.push_back(vertex(outline[i]));
        triangles.push_back(vertex(outline[i + 1]));
    }
    if (!triangles.empty())
        renderer.drawTriangles(sprite_->getTexture(), triangles.data(), static_cast<int>(triangles.size()));
}

void ProgressBar::collectTextures(std::vector<Texture*>& out) const {
    if (sprite_)
        sprite_->collectTextures(out);
}

void ProgressBar::writeDumpFields(JsonWriter& out) const {
    out.field("percentage", static_cast<double>(percentage_));
}

} // namespace engine
