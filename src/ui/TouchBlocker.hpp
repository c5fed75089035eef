#pragma once

namespace engine {
class Node;
}

// Fills `layer` with eight full-size menus, each holding one empty image item the size of the layer
// (anchor (0, 0) at (0, 0)). The items have no callback: they only take every touch that reaches the layer,
// so nothing below a modal layer reacts.
void addTouchBlockers(engine::Node* layer, int zOrder = 0);
