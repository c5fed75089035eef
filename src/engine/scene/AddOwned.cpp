/*
 * Tags and attaches the child before releasing it, since that release may free the node.
 */
#include "engine/scene/AddOwned.hpp"

namespace engine {

void addOwned(Node* parent, Node* child, int localZOrder, int tag) {
    if (!child)
        return;
    if (tag != Node::INVALID_TAG)
        child->setTag(tag);
    if (parent)
        parent->addChild(child, localZOrder);
    child->release();
}

} // namespace engine
