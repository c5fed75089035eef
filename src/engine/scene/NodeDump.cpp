/*
 * Serialises a scene subtree depth-first, one nested JSON object per node. Each object closes only
 * after its children's, so the writer holds the whole path of open objects during the walk.
 */
#include "engine/scene/NodeDump.hpp"

#include "engine/base/JsonWriter.hpp"
#include "engine/scene/Node.hpp"

namespace engine {

std::string systemClassName(const Node* node) {
    return node ? node->className() : "";
}

void writeNodeDump(JsonWriter& out, Node* node) {
    if (!node) {
        // Still emits a value, so a key the caller has already written is not left without one.
        out.null();
        return;
    }
    // Takes the anchor as an offset from the bottom-left corner: a 100 by 40 node anchored at
    // (0.5, 0.5) converts (50, 20).
    Vec2 world = node->convertToWorldSpace(node->getAnchorPointInPoints());
    Color3B color = node->getColor();
    out.beginObject();
    out.field("type", node->kindName());
    std::string cls = systemClassName(node);
    if (!cls.empty())
        out.field("cls", cls);
    out.field("tag", node->getTag());
    out.field("name", node->getName());
    out.field("x", node->getPositionX());
    out.field("y", node->getPositionY());
    out.field("wx", world.x);
    out.field("wy", world.y);
    out.field("w", node->getContentSize().width);
    out.field("h", node->getContentSize().height);
    out.field("ax", node->getAnchorPoint().x);
    out.field("ay", node->getAnchorPoint().y);
    out.field("sx", node->getScaleX());
    out.field("sy", node->getScaleY());
    out.field("rot", node->getRotation());
    out.field("z", node->getLocalZOrder());
    out.field("visible", node->isVisible());
    // The node's own opacity, before any parent's is multiplied in; the colour likewise.
    out.field("opacity", static_cast<int>(node->getOpacity()));
    out.key("color").beginArray().value(color.r).value(color.g).value(color.b).endArray();
    out.field("running", node->getNumberOfRunningActions());
    // Runs inside the open object, so overrides must close whatever they open.
    node->writeDumpFields(out);
    out.key("children").beginArray();
    for (Node* child : node->dumpChildren())
        writeNodeDump(out, child);
    out.endArray();
    out.endObject();
}

} // namespace engine
