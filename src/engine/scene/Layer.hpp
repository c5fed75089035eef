#pragma once

#include "engine/scene/Node.hpp"

namespace engine {

// A full-screen container (content size = visible size, anchor (0.5, 0.5) ignored: drawn from (0, 0)).
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;
    const char* kindName() const override { return "Layer"; }
};

// A layer filled with one colour; its opacity is the colour's alpha.
class LayerColor : public Layer {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override;
    virtual bool initWithColor(const Color4B& color);
    virtual bool initWithColor(const Color4B& color, float width, float height);
    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;
    const char* kindName() const override { return "LayerColor"; }
};

} // namespace engine
