#pragma once

#include "engine/scene/Sprite.hpp"

namespace engine {

// A nine-slice picture: corners keep their size, edges stretch along one axis, the centre along both,
// so the picture can take any content size. Without explicit insets the picture is cut in thirds.
class Scale9Sprite : public Sprite {
public:
    static Scale9Sprite* create(const std::string& file);
    static Scale9Sprite* create(const std::string& file, const Rect& capInsets);
    bool initWithFile(const std::string& file) override;
    bool initWithFile(const std::string& file, const Rect& capInsets);
    // The centre region in picture pixels.
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return capInsets_; }
    const Size& getOriginalSize() const { return originalSize_; }

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;
    const char* kindName() const override { return "Scale9Sprite"; }

private:
    Rect capInsets_;
    Size originalSize_;
};

} // namespace engine
