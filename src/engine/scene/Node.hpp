#pragma once

#include "engine/base/Color.hpp"
#include "engine/base/Geometry.hpp"
#include "engine/base/Ref.hpp"

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Action;
class Renderer;
class Texture;
class JsonWriter;
class Touch;
class TransitionScene;

// A node of the scene graph. Owned by its parent (the parent holds one reference to each child).
// Its actions, update and timers run only while it is part of the running scene and not paused;
// they are stopped and dropped (clean-up) when it is removed with clean-up.
class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    static Node* create();
    virtual bool init();
    ~Node() override;

    // --- geometry (position is in the parent's space, of the anchor point) ---
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return position_; }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
    // Normalised: (0, 0) bottom-left, (0.5, 0.5) centre, (1, 1) top-right.
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return anchor_; }
    // When set, the position places the node's bottom-left corner (layers and scenes do this); rotation and
    // scale still turn around the anchor point.
    void setIgnoreAnchorPointForPosition(bool ignore) { ignoreAnchor_ = ignore; }
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchor_; }
    Vec2 getAnchorPointInPoints() const {
        return {anchor_.x * contentSize_.width, anchor_.y * contentSize_.height};
    }
    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return contentSize_; }
    void setScale(float scale);
    void setScale(float scaleX, float scaleY);
    virtual void setScaleX(float scaleX);
    virtual void setScaleY(float scaleY);
    // The x scale (callers that use a uniform scale read it here).
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    // Degrees, clockwise.
    virtual void setRotation(float degrees);
    float getRotation() const { return rotation_; }
    // The node's box in its parent's space.
    Rect getBoundingBox() const;

    // --- look ---
    virtual void setVisible(bool visible);
    bool isVisible() const { return visible_; }
    // True when this node and every ancestor are visible.
    bool isVisibleInTree() const;
    virtual void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return opacity_; }
    // The opacity drawn: own opacity times the parent's displayed opacity when the parent cascades.
    uint8_t getDisplayedOpacity() const;
    // A node that cascades passes its opacity on to its children (menus and menu items do by default).
    void setCascadeOpacityEnabled(bool enabled) { cascadeOpacity_ = enabled; }
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return color_; }
    Color3B getDisplayedColor() const;
    void setCascadeColorEnabled(bool enabled) { cascadeColor_ = enabled; }
    bool isCascadeColorEnabled() const { return cascadeColor_; }

    // --- identity ---
    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }
    void setName(const std::string& name) { name_ = name; }
    const std::string& getName() const { return name_; }
    // Drawing order among siblings: lower first; equal z keeps the order of insertion.
    void setLocalZOrder(int z);
    int getLocalZOrder() const { return localZOrder_; }

    // --- tree ---
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    // Children in drawing order.
    const std::vector<Node*>& getChildren() const;
    std::size_t getChildrenCount() const { return children_.size(); }
    Node* getParent() const { return parent_; }
    void removeFromParent() { removeFromParentAndCleanup(true); }
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    // The scene this node belongs to, or null.
    Node* getScene() const;

    // --- life in the running scene ---
    bool isRunning() const { return running_; }
    // Called when the node becomes part of the running scene: resumes its actions, timers and listeners.
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    // Called when the node leaves the running scene: pauses them.
    virtual void onExit();
    // Stops every action and timer of this node and of its whole subtree.
    virtual void cleanup();

    // --- actions ---
    // Starts the action on this node and returns it.
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    int getNumberOfRunningActions() const;

    // --- scheduling ---
    // Calls `update(dt)` every frame.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float dt);
    // Calls `callback(dt)` every `interval` seconds (0: every frame), `repeat` + 1 times (or for ever when
    // repeat is REPEAT_FOREVER), the first time after `delay`. A key already in use is replaced.
    static constexpr unsigned int REPEAT_FOREVER = 0xfffffffe;
    void schedule(std::function<void(float)> callback, float interval, const std::string& key);
    void schedule(std::function<void(float)> callback, float interval, unsigned int repeat, float delay,
                  const std::string& key);
    void scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();
    // Pauses / resumes this node's actions, timers and event listeners.
    void pause();
    void resume();

    // --- transforms ---
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // Relative to the anchor point instead of the bottom-left corner.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;

    // --- drawing ---
    // Draws this node and its subtree in z-order (children below z 0 first, then itself, then the rest).
    virtual void visit(Renderer& renderer, const AffineTransform& parentToWorld);
    // Draws only this node, with its node-to-world transform.
    virtual void draw(Renderer& renderer, const AffineTransform& nodeToWorld);
    // Adds the pictures this node itself draws (not its children's), shown or hidden, to `out`: what its
    // drawing will need decoded, and what must stay decoded while it lives.
    virtual void collectTextures(std::vector<Texture*>& out) const;
    // Makes now what its next draw would otherwise make first (a label's picture of its text), for a scene
    // that is about to be shown; true when there was something to make.
    virtual bool prepareToDraw() { return false; }

    // --- introspection (the trace's `dump`) ---
    // The engine kind: "Node", "Sprite", "Label", ...
    virtual const char* kindName() const { return "Node"; }
    // The name the trace gives the class of a node of the game's own (a dump's `cls`, a scene change's `to`):
    // "" for the engine's kinds. Each of the game's node classes returns its own, written out, so the trace
    // stays the same when a class is renamed in code or the compiler names types otherwise.
    virtual const char* className() const { return ""; }
    // Writes the kind's own dump fields (after the common ones, before the children).
    virtual void writeDumpFields(JsonWriter& out) const;
    // Children that the dump lists (normally all children).
    virtual std::vector<Node*> dumpChildren() const { return getChildren(); }
    // This node as a transition (which stands for the scene it brings in), or null: a virtual call where the
    // walks over every node of a scene would otherwise pay a cast per node.
    virtual const TransitionScene* asTransition() const { return nullptr; }

    // Drawing order counter: nodes added later draw later among equal z.
    unsigned long getOrderOfArrival() const { return orderOfArrival_; }

protected:
    Node();
    // Called when a child was added or removed (kinds that lay out their children react here).
    virtual void childrenChanged() {}
    void sortChildrenIfNeeded() const;
    void insertChild(Node* child, int localZOrder);
    // False (and a log line) when `child` cannot be added here: null, this node, or it already has a parent.
    bool canAdopt(const Node* child) const;

    Vec2 position_;
    Vec2 anchor_;
    bool ignoreAnchor_ = false;
    Size contentSize_;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    bool visible_ = true;
    uint8_t opacity_ = 255;
    bool cascadeOpacity_ = false;
    Color3B color_ = Color3B::WHITE;
    bool cascadeColor_ = false;
    int tag_ = INVALID_TAG;
    std::string name_;
    int localZOrder_ = 0;
    unsigned long orderOfArrival_ = 0;
    Node* parent_ = nullptr;
    mutable std::vector<Node*> children_;
    mutable bool childrenDirty_ = false;
    bool running_ = false;
};

} // namespace engine
