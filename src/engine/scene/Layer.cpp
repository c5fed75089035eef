/*
 * Builds window-sized containers and, for the coloured kind, paints a single filled quad. The
 * LayerColor initialisers funnel into the one that takes a colour and a size; draw later reads
 * colour, opacity and size back from the node, so changes made there after creation show up.
 */
#include "engine/scene/Layer.hpp"

#include "engine/render/Renderer.hpp"
#include "engine/scene/NodeServices.hpp"

namespace engine {

Layer* Layer::create() {
    return makeAutoreleased<Layer>();
}

bool Layer::init() {
    if (!Node::init())
        return false;
    setAnchorPoint({0.5f, 0.5f});
    setIgnoreAnchorPointForPosition(true);
    setContentSize(NodeServices::shared().getVisibleSize());
    return true;
}

LayerColor* LayerColor::create() {
    return makeAutoreleased<LayerColor>();
}

LayerColor* LayerColor::create(const Color4B& color) {
    return makeAutoreleased(new LayerColor(), [&](LayerColor& layer) { return layer.initWithColor(color); });
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    return makeAutoreleased(new LayerColor(),
                            [&](LayerColor& layer) { return layer.initWithColor(color, width, height); });
}

bool LayerColor::init() {
    return initWithColor(Color4B{0, 0, 0, 0});
}

bool LayerColor::initWithColor(const Color4B& color) {
    Size visible = NodeServices::shared().getVisibleSize();
    return initWithColor(color, visible.width, visible.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    // The qualified call matters: a virtual init() would land in LayerColor::init and come back
    // here without end. It also sets the visible size, so the requested size has to be applied
    // after it.
    if (!Layer::init())
        return false;
    setColor({color.r, color.g, color.b});
    setOpacity(color.a);
    setContentSize({width, height});
    return true;
}

void LayerColor::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    uint8_t opacity = getDisplayedOpacity();
    if (opacity == 0)
        return;
    Color3B color = getDisplayedColor();
    const Size& size = getContentSize();
    // The corners go round the rectangle, each transformed on its own, so a rotated layer is drawn
    // rotated.
    Vec2 corners[4] = {nodeToWorld.apply({0, 0}), nodeToWorld.apply({size.width, 0}),
                       nodeToWorld.apply({size.width, size.height}), nodeToWorld.apply({0, size.height})};
    renderer.drawColorQuad(corners, Color4B{color.r, color.g, color.b, opacity});
}

} // namespace engine
