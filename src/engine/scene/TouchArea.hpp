#pragma once

#include "engine/base/Geometry.hpp"

#include <vector>

namespace engine {

// The side under which a button is too small for a young child's finger (design points).
constexpr float kMinTouchSide = 76;

// The touch areas of buttons that lie side by side, from their drawn rectangles (one space for all).
// A button drawn narrower or lower than `minSide` is touched over at least `minSide` around its centre,
// invisibly; where two areas would then overlap, each stops halfway across the gap between the two drawn
// buttons. An area never shrinks below its drawn rectangle, and buttons whose drawn rectangles overlap
// keep their grown areas (the one drawn on top is asked first). A button of no size (its picture is
// missing) stays without area.
std::vector<Rect> touchAreas(const std::vector<Rect>& drawn, float minSide = kMinTouchSide);

} // namespace engine
