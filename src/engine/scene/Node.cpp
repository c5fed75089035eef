/*
 * Keeps the node tree: parent links, draw order, entering and leaving the running scene,
 * transforms and the drawing walk. A parent retains its children, while parent_ is a plain back
 * pointer, cleared on removal or when the parent dies. Links are made in insertChild and undone in
 * removeChild, which also run the enter and exit callbacks if the parent is running. Actions,
 * scheduled callbacks and listeners live in the shared NodeServices managers under the node's
 * address, so entering, leaving, clean-up and destruction must each be passed on to them.
 */
#include "engine/scene/Node.hpp"

#include "engine/base/Log.hpp"
#include "engine/scene/Action.hpp"
#include "engine/scene/NodeServices.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/Touch.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {

// Every insertion takes the next number, so equal z-orders draw in the order nodes were added.
unsigned long nextOrderOfArrival = 1;

// The children as retained pointers: callbacks run during a walk may add or remove siblings.
std::vector<RefPtr<Node>> snapshot(const std::vector<Node*>& children) {
    // The copy can hold nodes that have left the parent since, so the enter, exit and clean-up
    // walks test parent_ == this before each call.
    return {children.begin(), children.end()};
}

} // namespace

Node::Node() = default;

Node* Node::create() {
    return makeAutoreleased(new Node(), [](Node& node) { return node.init(); });
}

bool Node::init() {
    return true;
}

Node::~Node() {
    for (Node* child : children_) {
        // A child retained elsewhere outlives this node, so its back pointer is cleared before the
        // release, after which the child may be gone.
        child->parent_ = nullptr;
        child->release();
    }
    children_.clear();
    // A node that dies without clean-up must not leave callbacks that point at it.
    NodeServices& services = NodeServices::shared();
    services.getActionManager().removeAllActionsFromTarget(this);
    services.getScheduler().unscheduleAllForTarget(this);
    services.getEventDispatcher().removeEventListenersForTarget(this);
}

// --- geometry ---

void Node::setPosition(const Vec2& position) {
    position_ = position;
}
void Node::setAnchorPoint(const Vec2& anchor) {
    anchor_ = anchor;
}
void Node::setContentSize(const Size& size) {
    contentSize_ = size;
}
void Node::setScale(float scale) {
    setScale(scale, scale);
}
void Node::setScale(float scaleX, float scaleY) {
    setScaleX(scaleX);
    setScaleY(scaleY);
}
void Node::setScaleX(float scaleX) {
    scaleX_ = scaleX;
}
void Node::setScaleY(float scaleY) {
    scaleY_ = scaleY;
}
void Node::setRotation(float degrees) {
    rotation_ = degrees;
}

Rect Node::getBoundingBox() const {
    // In the parent's space and from this node's content size alone; children that reach beyond it
    // do not count.
    return getNodeToParentTransform().applyToBounds(Rect(0, 0, contentSize_.width, contentSize_.height));
}

// --- look ---

void Node::setVisible(bool visible) {
    visible_ = visible;
}

bool Node::isVisibleInTree() const {
    for (const Node* node = this; node; node = node->parent_)
        if (!node->visible_)
            return false;
    return true;
}

void Node::setOpacity(uint8_t opacity) {
    opacity_ = opacity;
}

uint8_t Node::getDisplayedOpacity() const {
    // The parent's flag decides, not the node's own: the climb stops at the first parent that does
    // not cascade.
    if (!parent_ || !parent_->cascadeOpacity_)
        return opacity_;
    // The product is computed as int, so 255 * 255 does not overflow, and the division rounds
    // down: 128 under a displayed 128 gives 16384 / 255 = 64.
    return static_cast<uint8_t>(opacity_ * parent_->getDisplayedOpacity() / 255);
}

void Node::setColor(const Color3B& color) {
    color_ = color;
}

Color3B Node::getDisplayedColor() const {
    if (!parent_ || !parent_->cascadeColor_)
        return color_;
    // Each channel is scaled like the opacity: 200 under a parent's 100 gives 20000 / 255 = 78.
    Color3B p = parent_->getDisplayedColor();
    return {static_cast<uint8_t>(color_.r * p.r / 255), static_cast<uint8_t>(color_.g * p.g / 255),
            static_cast<uint8_t>(color_.b * p.b / 255)};
}

void Node::setLocalZOrder(int z) {
    // Setting the same value must not count as a re-order, or the node would jump in front of its
    // equals.
    if (z == localZOrder_)
        return;
    localZOrder_ = z;
    if (parent_) {
        // A re-ordered node goes after its new equals, as if it had just been added.
        orderOfArrival_ = nextOrderOfArrival++;
        parent_->childrenDirty_ = true;
    }
}

// --- tree ---

bool Node::canAdopt(const Node* child) const {
    if (!child) {
        log("Node::addChild: child is null");
        return false;
    }
    if (child->parent_) {
        log("Node::addChild: child already has a parent");
        return false;
    }
    // A child without a parent can still be the root of this very tree, or this node itself.
    // Linking it would close a loop, and the walks up parent_ would never end.
    for (const Node* node = this; node; node = node->parent_) {
        if (node == child) {
            log("Node::addChild: a node cannot be added below itself");
            return false;
        }
    }
    return true;
}

// Expects a child that canAdopt has accepted. The links and the order are complete before onEnter
// runs, so the child's callbacks can already use its parent.
void Node::insertChild(Node* child, int localZOrder) {
    child->retain();
    child->parent_ = this;
    child->localZOrder_ = localZOrder;
    child->orderOfArrival_ = nextOrderOfArrival++;
    children_.push_back(child);
    childrenDirty_ = true;
    if (running_) {
        // A child that joins a running parent gets both calls at once, because the parent's own
        // walks may already be over.
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
    childrenChanged();
}

void Node::addChild(Node* child) {
    if (canAdopt(child))
        insertChild(child, child->localZOrder_);
}

void Node::addChild(Node* child, int localZOrder) {
    if (canAdopt(child))
        insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    if (!canAdopt(child))
        return;
    // Set after the check, so a refused child keeps its old tag, and before the insertion, so
    // onEnter already sees the new one. The overload with a name does the same.
    child->setTag(tag);
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!canAdopt(child))
        return;
    child->setName(name);
    insertChild(child, localZOrder);
}

Node* Node::getChildByTag(int tag) const {
    // Looks at direct children only, in draw order: of several with the same tag, the one drawn
    // first is found.
    for (Node* child : getChildren())
        if (child->tag_ == tag)
            return child;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* child : getChildren())
        if (child->name_ == name)
            return child;
    return nullptr;
}

void Node::sortChildrenIfNeeded() const {
    // Sorting waits until the children are read, so a run of insertions costs one sort. Added as A
    // (z 1), B (z 0), C (z 1), they come out as B, A, C.
    if (!childrenDirty_)
        return;
    std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        if (a->localZOrder_ != b->localZOrder_)
            return a->localZOrder_ < b->localZOrder_;
        return a->orderOfArrival_ < b->orderOfArrival_;
    });
    childrenDirty_ = false;
}

const std::vector<Node*>& Node::getChildren() const {
    sortChildrenIfNeeded();
    // This is the live list, which later insertions and removals change; code that calls out while
    // walking it should take a snapshot.
    return children_;
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (parent_)
        parent_->removeChild(this, cleanup);
}

void Node::removeChild(Node* child, bool cleanup) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (!child || it == children_.end())
        return;
    // Held until the end: onExit and clean-up may drop other references to it.
    RefPtr<Node> hold(child);
    if (running_ && child->running_) {
        // The child is still linked during these calls and the clean-up, so its callbacks can
        // reach the parent and the scene.
        child->onExitTransitionDidStart();
        child->onExit();
    }
    // Without clean-up, a child that was running keeps its actions and callbacks paused, and they
    // go on when it enters again.
    if (cleanup)
        child->cleanup();
    // Searched again because the callbacks may have changed the list, which invalidates the
    // iterator, or removed this child already; then a second release must not happen.
    it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end()) {
        children_.erase(it);
        child->parent_ = nullptr;
        child->release();
    }
    childrenChanged();
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag))
        removeChild(child, cleanup);
    else
        log("Node::removeChildByTag: no child with tag %d", tag);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* child = getChildByName(name))
        removeChild(child, cleanup);
    else
        log("Node::removeChildByName: no child named %s", name.c_str());
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    // Goes through the virtual removeChild, so overrides such as Menu's see each child. Children
    // added by callbacks during the walk stay.
    for (auto& child : snapshot(getChildren()))
        if (child->parent_ == this)
            removeChild(child.get(), cleanup);
}

Node* Node::getScene() const {
    const Node* root = this;
    while (root->parent_)
        root = root->parent_;
    // Null when the topmost node is not a Scene, as in a tree not yet attached to one.
    return dynamic_cast<const Scene*>(root) ? const_cast<Node*>(root) : nullptr;
}

// --- life in the running scene ---

void Node::onEnter() {
    // Set before the walk, so a child added during it is entered by insertChild. The running_ test
    // below then keeps a child from being entered twice, for example one removed and added again
    // by a sibling's callback.
    running_ = true;
    resume();
    for (auto& child : snapshot(getChildren()))
        if (child->parent_ == this && !child->running_)
            child->onEnter();
}

void Node::onEnterTransitionDidFinish() {
    for (auto& child : snapshot(getChildren()))
        if (child->parent_ == this)
            child->onEnterTransitionDidFinish();
}

void Node::onExitTransitionDidStart() {
    for (auto& child : snapshot(getChildren()))
        if (child->parent_ == this)
            child->onExitTransitionDidStart();
}

void Node::onExit() {
    // The node stops before its children do, the same order as in onEnter.
    pause();
    running_ = false;
    for (auto& child : snapshot(getChildren()))
        if (child->parent_ == this && child->running_)
            child->onExit();
}

void Node::cleanup() {
    // Covers the node and, through the walk below, its whole subtree; the tree links stay as they
    // are.
    stopAllActions();
    unscheduleAllCallbacks();
    NodeServices::shared().getEventDispatcher().removeEventListenersForTarget(this);
    for (auto& child : snapshot(getChildren()))
        if (child->parent_ == this)
            child->cleanup();
}

// --- actions ---

Action* Node::runAction(Action* action) {
    if (!action) {
        log("Node::runAction: action is null");
        return nullptr;
    }
    // On a node that is not running the action is added paused; the resume in onEnter starts it.
    NodeServices::shared().getActionManager().addAction(action, this, !running_);
    return action;
}

void Node::stopAllActions() {
    NodeServices::shared().getActionManager().removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    if (action)
        NodeServices::shared().getActionManager().removeAction(action);
}

void Node::stopActionByTag(int tag) {
    NodeServices::shared().getActionManager().removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    return NodeServices::shared().getActionManager().getActionByTag(tag, this);
}

int Node::getNumberOfRunningActions() const {
    return NodeServices::shared().getActionManager().getNumberOfRunningActionsInTarget(this);
}

// --- scheduling ---

void Node::scheduleUpdate() {
    // Starts paused outside a running scene, like an action. The lambda holds a bare this, which
    // is why the destructor unschedules everything for the node.
    NodeServices::shared().getScheduler().scheduleUpdate(this, 0, !running_,
                                                         [this](float dt) { update(dt); });
}

void Node::unscheduleUpdate() {
    NodeServices::shared().getScheduler().unscheduleUpdate(this);
}

void Node::update(float) {}

void Node::schedule(std::function<void(float)> callback, float interval, const std::string& key) {
    schedule(std::move(callback), interval, REPEAT_FOREVER, 0, key);
}

void Node::schedule(std::function<void(float)> callback, float interval, unsigned int repeat, float delay,
                    const std::string& key) {
    if (!callback) {
        log("Node::schedule: callback for %s is empty", key.c_str());
        return;
    }
    NodeServices::shared().getScheduler().schedule(std::move(callback), this, interval, repeat, delay,
                                                   !running_, key);
}

void Node::scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key) {
    // No interval and no repeats: a single run after the delay.
    schedule(std::move(callback), 0, 0, delay, key);
}

void Node::unschedule(const std::string& key) {
    NodeServices::shared().getScheduler().unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const {
    return NodeServices::shared().getScheduler().isScheduled(key, this);
}

void Node::unscheduleAllCallbacks() {
    NodeServices::shared().getScheduler().unscheduleAllForTarget(this);
}

void Node::pause() {
    // Pause and resume must cover the same three managers, or something stopped on exit would stay
    // stopped after the next entry.
    NodeServices& services = NodeServices::shared();
    services.getScheduler().pauseTarget(this);
    services.getActionManager().pauseTarget(this);
    services.getEventDispatcher().pauseEventListenersForTarget(this);
}

void Node::resume() {
    NodeServices& services = NodeServices::shared();
    services.getScheduler().resumeTarget(this);
    services.getActionManager().resumeTarget(this);
    services.getEventDispatcher().resumeEventListenersForTarget(this);
}

// --- transforms ---

AffineTransform Node::getNodeToParentTransform() const {
    // Scale, then turn clockwise, around the anchor point; then move the anchor point to the position.
    double radians = rotation_ * std::numbers::pi / 180.0;
    float cosR = static_cast<float>(std::cos(radians));
    float sinR = static_cast<float>(std::sin(radians));
    AffineTransform t;
    // At 90 degrees and scale 1 this gives a = 0, b = -1, c = 1, d = 0, so (1, 0) goes to (0, -1):
    // clockwise with y pointing up.
    t.a = cosR * scaleX_;
    t.b = -sinR * scaleX_;
    t.c = sinR * scaleY_;
    t.d = cosR * scaleY_;
    Vec2 anchor = getAnchorPointInPoints();
    Vec2 position = position_;
    // Adds back what the lines below subtract, so without rotation the node's origin lands on its
    // position at whatever scale. Rotation still turns around the anchor point.
    if (ignoreAnchor_)
        position += Vec2(anchor.x * scaleX_, anchor.y * scaleY_);
    // Chosen so that the anchor point lands on the position: with the anchor at x = 50, scale 2
    // and position 300, tx = 300 - 100 = 200, and 50 maps to 200 + 2 * 50 = 300.
    t.tx = position.x - (t.a * anchor.x + t.c * anchor.y);
    t.ty = position.y - (t.b * anchor.x + t.d * anchor.y);
    return t;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // The parent stands on the left of concat, so the node's own transform applies first and the
    // root's last.
    for (const Node* p = parent_; p; p = p->parent_)
        t = p->getNodeToParentTransform().concat(t);
    return t;
}

AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().inverted();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    // Measured from the anchor point instead of the origin: in a 100 x 50 node anchored at (0.5,
    // 0.5), the centre gives (0, 0), not (50, 25).
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    // The anchor is added before the transform, so that it is scaled and turned along with the
    // point.
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const {
    return touch ? convertToNodeSpace(touch->getLocation()) : Vec2();
}

// --- drawing ---

void Node::visit(Renderer& renderer, const AffineTransform& parentToWorld) {
    // Returning here skips the children too, so hiding a node hides its subtree.
    if (!visible_)
        return;
    AffineTransform toWorld = parentToWorld.concat(getNodeToParentTransform());
    // Retained: drawing code of a kind may change the tree (e.g. a label relayout), never free it mid-walk.
    auto children = snapshot(getChildren());
    // One index runs through both loops, split at z-order 0: children at -1, 0 and 2 are drawn as
    // -1, the node itself, 0, 2.
    std::size_t i = 0;
    for (; i < children.size() && children[i]->localZOrder_ < 0; ++i)
        children[i]->visit(renderer, toWorld);
    draw(renderer, toWorld);
    for (; i < children.size(); ++i)
        children[i]->visit(renderer, toWorld);
}

// A plain node is just a container; kinds with something to show override this and the two below.
void Node::draw(Renderer&, const AffineTransform&) {}

void Node::collectTextures(std::vector<Texture*>&) const {}

void Node::writeDumpFields(JsonWriter&) const {}

} // namespace engine
