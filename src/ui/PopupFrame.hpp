#pragma once

namespace engine {
class LayerColor;
class Menu;
class Node;
} // namespace engine

// The backdrop every popup starts with: a black layer at alpha 100 over the whole window, added to `popup`
// with tag 0 and filled with touch blockers, so nothing below the popup reacts.
engine::LayerColor* addModalBackdrop(engine::Node* popup);

// A menu that covers `picture` (anchor and position (0, 0), the picture's size), added to it at `zOrder`, so
// the buttons placed in it use the picture's own coordinates.
engine::Menu* addButtonMenu(engine::Node* picture, int zOrder);
