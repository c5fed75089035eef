#pragma once

#include "engine/assets/SpriteFrame.hpp"
#include "engine/scene/Node.hpp"

#include <string>

namespace engine {

class Texture;

// A textured quad: a whole picture file, or a sprite frame (a region of a sheet, possibly rotated and
// trimmed).
class Sprite : public Node {
public:
    // Null (and a log line) when the file cannot be loaded.
    static Sprite* create(const std::string& file);
    // An empty sprite: draws nothing until it gets a frame (actions such as Animate set one).
    static Sprite* create();
    // Null when the frame is null.
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    // Looks the frame up in the sprite frame cache; null (and a log line) when it is missing.
    static Sprite* createWithSpriteFrameName(const std::string& frameName);
    static Sprite* createWithTexture(Texture* texture);

    bool init() override;
    virtual bool initWithFile(const std::string& file);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    virtual bool initWithTexture(Texture* texture);

    // Shows another frame; the content size becomes the frame's original size.
    void setSpriteFrame(SpriteFrame* frame);
    void setSpriteFrame(const std::string& frameName);
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    Texture* getTexture() const;
    void setFlippedX(bool flipped) { flippedX_ = flipped; }
    void setFlippedY(bool flipped) { flippedY_ = flipped; }
    // The texture file or sprite-frame name this sprite shows ("" for an empty sprite).
    const std::string& getImageName() const { return imageName_; }
    bool isFlippedX() const { return flippedX_; }
    bool isFlippedY() const { return flippedY_; }
    // The quad this sprite draws, in its node space (corners bl, br, tr, tl: the frame's trimmed region
    // placed in the content box by its offset, flips applied) with the texture coordinate of each corner.
    // False when there is no frame to draw.
    bool frameQuad(Vec2 corners[4], Vec2 uvs[4]) const;

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;
    const char* kindName() const override { return "Sprite"; }
    void writeDumpFields(JsonWriter& out) const override;
    void collectTextures(std::vector<Texture*>& out) const override;

protected:
    RefPtr<SpriteFrame> frame_;
    std::string imageName_;
    bool flippedX_ = false;
    bool flippedY_ = false;
};

} // namespace engine
