/*
 * Builds a scene root sized to the visible area, with a centred anchor that does not shift its
 * position.
 */
#include "engine/scene/Scene.hpp"

#include "engine/scene/NodeServices.hpp"

namespace engine {

Scene* Scene::create() {
    return makeAutoreleased<Scene>();
}

bool Scene::init() {
    if (!Node::init())
        return false;
    setAnchorPoint({0.5f, 0.5f});
    setIgnoreAnchorPointForPosition(true);
    setContentSize(NodeServices::shared().getVisibleSize());
    return true;
}

} // namespace engine
