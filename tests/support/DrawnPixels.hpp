#pragma once

#include "engine/base/Geometry.hpp"

#include <functional>

namespace engine {
class Node;
}

namespace test {

// A box of the drawn frame in design points (origin bottom-left, y up); `empty` when no pixel is in it.
struct DrawnBox {
    bool empty = true;
    float left = 0, bottom = 0, right = 0, top = 0;
    bool inside(const engine::Rect& r) const {
        return empty ||
               (left >= r.getMinX() && right <= r.getMaxX() && bottom >= r.getMinY() && top <= r.getMaxY());
    }
};

// What a change does to the picture: draws the running scene's whole frame (1024 x 614, one pixel a design
// point) offscreen after `change(false)` and again after `change(true)`, and returns the box of every pixel
// that differs. Nothing is ticked in between, so only the change itself can move a pixel.
DrawnBox changedPixels(const std::function<void(bool after)>& change);

// The pixels that `node` puts on screen: the frame drawn with and without it (its visibility is restored).
DrawnBox drawnBox(engine::Node* node);

// The world box of a node's content rectangle (its touch area, for menu items).
engine::Rect worldBox(const engine::Node* node);

} // namespace test
