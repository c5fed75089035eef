#pragma once

#include <string>

namespace engine {

class JsonWriter;
class Node;

// Writes `node` and its subtree as one JSON object: the common fields (type, cls, tag, name, position, world
// position of the anchor point, size, anchor, scale, rotation, z, visibility, opacity, colour, number of
// running actions), the kind's own fields, then the children in drawing order.
void writeNodeDump(JsonWriter& out, Node* node);

// The class name of `node` when it is one of the system's own classes (its className()), else "".
std::string systemClassName(const Node* node);

} // namespace engine
