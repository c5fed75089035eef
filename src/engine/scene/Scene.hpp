#pragma once

#include "engine/scene/Node.hpp"

namespace engine {

// The root of a scene graph; its content size is the visible size.
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
    const char* kindName() const override { return "Scene"; }
};

} // namespace engine
