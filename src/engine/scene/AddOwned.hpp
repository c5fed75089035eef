#pragma once

#include "engine/scene/Node.hpp"

namespace engine {

// Puts a node made with `new` (its creator's reference still held) under `parent` at `localZOrder`, with
// `tag` when one is given, then drops the creator's reference: from here on the parent alone owns it, and
// a child the parent refuses is freed. The one step for every popup and box created with `new`.
void addOwned(Node* parent, Node* child, int localZOrder, int tag = Node::INVALID_TAG);

} // namespace engine
