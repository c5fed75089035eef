#pragma once

#include "engine/base/Color.hpp"
#include "engine/base/Geometry.hpp"

namespace engine {

// One vertex of drawn geometry: a position in design points (origin bottom-left), a colour, a texture
// coordinate (0..1).
struct RenderVertex {
    Vec2 position;
    Color4B color;
    Vec2 uv;
};

} // namespace engine
