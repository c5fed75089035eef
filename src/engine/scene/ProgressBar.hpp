#pragma once

#include "engine/scene/Node.hpp"
#include "engine/scene/Sprite.hpp"

namespace engine {

// Shows part of a sprite according to a percentage: as a bar that grows from `midpoint` in the directions
// of `barChangeRate`, or as a radial sweep.
class ProgressBar : public Node {
public:
    enum class Type { RADIAL, BAR };
    static ProgressBar* create(Sprite* sprite);
    bool initWithSprite(Sprite* sprite);

    void setType(Type type) { type_ = type; }
    Type getType() const { return type_; }
    // For a bar: the point (0..1 of the sprite) the bar grows from; (0, y) with rate (1, 0) grows left to
    // right.
    void setMidpoint(const Vec2& midpoint) { midpoint_ = midpoint; }
    const Vec2& getMidpoint() const { return midpoint_; }
    // For a bar: 1 on an axis lets the bar grow along it, 0 keeps the sprite's full extent on it.
    void setBarChangeRate(const Vec2& rate) { barChangeRate_ = rate; }
    const Vec2& getBarChangeRate() const { return barChangeRate_; }
    // Clamped to 0..100.
    void setPercentage(float percentage);
    float getPercentage() const { return percentage_; }
    void setReverseDirection(bool reverse) { reverse_ = reverse; }
    Sprite* getSprite() const { return sprite_.get(); }

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;
    const char* kindName() const override { return "ProgressBar"; }
    void writeDumpFields(JsonWriter& out) const override;
    void collectTextures(std::vector<Texture*>& out) const override;

private:
    RefPtr<Sprite> sprite_;
    Type type_ = Type::RADIAL;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 barChangeRate_{1, 1};
    float percentage_ = 0;
    bool reverse_ = false;
};

} // namespace engine
