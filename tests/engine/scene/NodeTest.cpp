/*
 * Checks the scene graph's node: drawing order, adding and removing children, life cycle, actions
 * and timers, coordinate conversion, and the cascade of opacity and colour. Two probe classes
 * append their names to a list owned by the test, so order can be compared as a list of strings.
 * Tests that involve time first run a scene and then advance frames with step(). Nodes come out
 * autoreleased and are freed at the end of a frame unless something holds them, so tests that step
 * with a parentless node and use it later keep a RefPtr.
 */
#include "engine/action/IntervalActions.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Layer.hpp"
#include "engine/scene/Scene.hpp"
#include "support/Harness.hpp"

#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Node;
using engine::Vec2;

// Records the order in which nodes draw.
class DrawProbe : public Node {
public:
    // The list belongs to the caller and must outlive every visit of the node.
    static DrawProbe* create(std::vector<std::string>* log, const std::string& name) {
        auto* node = engine::makeAutoreleased<DrawProbe>();
        node->log_ = log;
        node->setName(name);
        return node;
    }
    void draw(engine::Renderer&, const engine::AffineTransform&) override { log_->push_back(getName()); }

private:
    std::vector<std::string>* log_ = nullptr;
};

// Records life-cycle calls (before passing them on to the children).
class LifeProbe : public Node {
public:
    static LifeProbe* create(std::vector<std::string>* log, const std::string& name) {
        auto* node = engine::makeAutoreleased<LifeProbe>();
        node->log_ = log;
        node->setName(name);
        return node;
    }
    // Logging before the base call puts a parent ahead of its children, since the base class
    // passes the call down.
    void onEnter() override {
        log_->push_back(getName() + ".enter");
        Node::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        log_->push_back(getName() + ".entered");
        Node::onEnterTransitionDidFinish();
    }
    void onExit() override {
        log_->push_back(getName() + ".exit");
        Node::onExit();
    }
    void cleanup() override {
        log_->push_back(getName() + ".cleanup");
        Node::cleanup();
    }

private:
    std::vector<std::string>* log_ = nullptr;
};

class NodeTest : public test::HeadlessTest {};

TEST_F(NodeTest, DrawsNegativeZFirstThenItselfThenTheRestWithEqualZInInsertionOrder) {
    std::vector<std::string> drawn;
    auto* root = DrawProbe::create(&drawn, "root");
    root->addChild(DrawProbe::create(&drawn, "z1-a"), 1);
    root->addChild(DrawProbe::create(&drawn, "z-1"), -1);
    root->addChild(DrawProbe::create(&drawn, "z0"), 0);
    root->addChild(DrawProbe::create(&drawn, "z1-b"), 1);
    root->addChild(DrawProbe::create(&drawn, "z-5"), -5);
    auto* hidden = DrawProbe::create(&drawn, "hidden");
    // Visible itself, so it stays out of the result only if an invisible node stops the visit of
    // its whole subtree.
    hidden->addChild(DrawProbe::create(&drawn, "under-hidden"));
    hidden->setVisible(false);
    root->addChild(hidden, 2);
    // Re-ordering moves a node behind its new equals.
    root->getChildByName("z1-a")->setLocalZOrder(0);

    auto renderer = engine::Renderer::createOffscreen({64, 64});
    ASSERT_TRUE(renderer);
    root->visit(*renderer, engine::AffineTransform::identity());
    // z1-a moved to 0 and comes after z0, which was there already; z1-b stays at 1. Neither hidden
    // at z 2 nor its child appears.
    EXPECT_EQ(drawn, (std::vector<std::string>{"z-5", "z-1", "root", "z0", "z1-a", "z1-b"}));
}

TEST_F(NodeTest, AddingAChildThatHasAParentOrIsAnAncestorIsRefused) {
    auto* a = Node::create();
    auto* b = Node::create();
    auto* child = Node::create();
    a->addChild(child);
    b->addChild(child);
    // A refused child stays with its first parent; it is not moved.
    EXPECT_EQ(child->getParent(), a);
    EXPECT_EQ(b->getChildrenCount(), 0u);
    child->addChild(a);
    EXPECT_EQ(child->getChildrenCount(), 0u);
    a->addChild(a);
    EXPECT_EQ(a->getChildrenCount(), 1u);
    EXPECT_EQ(countLog("already has a parent"), 1);
    // One for adding an ancestor, one for adding a node to itself. Neither changes a child list.
    EXPECT_EQ(countLog("below itself"), 2);
}

TEST_F(NodeTest, ChildrenFollowTheRunningParent) {
    std::vector<std::string> life;
    auto* scene = engine::Scene::create();
    runScene(scene);
    auto* parent = LifeProbe::create(&life, "p");
    parent->addChild(LifeProbe::create(&life, "c"));
    EXPECT_TRUE(life.empty()) << "nothing enters before the parent is in the running scene";
    scene->addChild(parent);
    // The whole subtree gets onEnter() before any node gets onEnterTransitionDidFinish().
    EXPECT_EQ(life, (std::vector<std::string>{"p.enter", "c.enter", "p.entered", "c.entered"}));
    EXPECT_TRUE(parent->getChildren()[0]->isRunning());

    life.clear();
    // With false there is no clean-up, so the log must hold no ".cleanup" entries. No frame has
    // ended since the probes were created, so the parent is still alive for the check below.
    parent->removeFromParentAndCleanup(false);
    EXPECT_EQ(life, (std::vector<std::string>{"p.exit", "c.exit"}));
    EXPECT_FALSE(parent->isRunning());
}

TEST_F(NodeTest, ActionsWaitForEntryAndStopWithCleanup) {
    auto* scene = engine::Scene::create();
    runScene(scene);
    // The steps below run before the node has a parent, and without this reference it would be
    // freed at the end of the first frame.
    engine::RefPtr<Node> node(Node::create());
    node->runAction(engine::MoveBy::create(1.0f, {60, 0}));
    step(30);
    EXPECT_EQ(node->getPositionX(), 0) << "an action of a node outside the running scene must not run";
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);

    scene->addChild(node.get());
    step(30);
    // 30 steps are half a second of the one-second move, so half of the 60 points. The first 30
    // steps, taken outside the scene, did not count.
    EXPECT_NEAR(node->getPositionX(), 30, 0.5);

    node->removeFromParentAndCleanup(true);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
    float x = node->getPositionX();
    scene->addChild(node.get());
    step(30);
    EXPECT_EQ(node->getPositionX(), x) << "clean-up drops actions for good";
}

TEST_F(NodeTest, CleanupStopsTimersUpdatesAndListenersOfTheWholeSubtree) {
    auto* scene = engine::Scene::create();
    runScene(scene);
    auto* parent = Node::create();
    auto* child = Node::create();
    parent->addChild(child);
    scene->addChild(parent);
    int ticks = 0;
    // An interval of 0 fires on every frame, so two steps give two ticks.
    child->schedule([&](float) { ++ticks; }, 0, "tick");
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](engine::Touch*, engine::Event*) {
        // Shares the counter with the timer, so a single check below catches either one still
        // firing.
        ++ticks;
        return false;
    };
    engine::Director::shared().getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, child);
    step(2);
    EXPECT_EQ(ticks, 2);

    // Keeps parent, and through it child, alive over the next steps, so that child can still be
    // asked about its timer.
    engine::RefPtr<Node> keep(parent);
    parent->removeFromParent();
    step(2);
    tap(10, 10);
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(child->isScheduled("tick"));
    EXPECT_EQ(engine::Director::shared().getEventDispatcher().listenerCount(), 0u);
}

TEST_F(NodeTest, DestroyedNodeLeavesNoCallbackBehind) {
    int ticks = 0;
    {
        // Never gets a parent, so nothing but the autorelease pool holds it when the block ends.
        auto* node = Node::create();
        node->schedule([&](float) { ++ticks; }, 0, "tick");
        node->runAction(engine::MoveBy::create(1, {1, 1}));
    }
    step(); // the pool frees the node at the end of this frame
    step(3);
    EXPECT_EQ(ticks, 0); // and no action steps a freed target (the sanitizer build would see it)
}

struct SpaceCase {
    const char* name;
    Vec2 position, anchor;
    float scaleX, scaleY, rotation;
    // The same point in the node's own space and in world space; each case is checked in both
    // directions.
    Vec2 local, world;
};

// For the scale case the centre anchor lies at world (200, 100). Local (100, 50) is (50, 25) away
// from it, scaled to (100, 75), which gives (300, 175). For "rotation and anchor" the offset (50,
// 0) turns clockwise to (0, -50), which gives (200, 50).
TEST_F(NodeTest, ConvertsBetweenWorldAndNodeSpace) {
    // A 100x50 node inside a parent at (200, 100).
    const SpaceCase cases[] = {
        {"anchor bottom-left", {10, 20}, {0, 0}, 1, 1, 0, {0, 0}, {210, 120}},
        {"centre anchor", {10, 20}, {0.5f, 0.5f}, 1, 1, 0, {50, 25}, {210, 120}},
        {"scale around anchor", {0, 0}, {0.5f, 0.5f}, 2, 3, 0, {100, 50}, {300, 175}},
        {"clockwise rotation", {0, 0}, {0, 0}, 1, 1, 90, {10, 0}, {200, 90}},
        {"rotation and anchor", {0, 0}, {0.5f, 0.5f}, 1, 1, 90, {100, 25}, {200, 50}},
        {"flip", {0, 0}, {0, 0}, -1, 1, 0, {10, 5}, {190, 105}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* parent = Node::create();
        parent->setPosition(200, 100);
        auto* node = Node::create();
        node->setContentSize({100, 50});
        node->setPosition(c.position);
        node->setAnchorPoint(c.anchor);
        node->setScale(c.scaleX, c.scaleY);
        node->setRotation(c.rotation);
        parent->addChild(node);
        Vec2 world = node->convertToWorldSpace(c.local);
        EXPECT_NEAR(world.x, c.world.x, 1e-3);
        EXPECT_NEAR(world.y, c.world.y, 1e-3);
        // Starts from the expected world point, not from the computed one, so an error in one
        // direction can't cancel out in the other.
        Vec2 back = node->convertToNodeSpace(c.world);
        EXPECT_NEAR(back.x, c.local.x, 1e-3);
        EXPECT_NEAR(back.y, c.local.y, 1e-3);
    }
}

TEST_F(NodeTest, LayersPlaceTheirCornerAndBoundingBoxesCoverTheTurnedNode) {
    auto* layer = engine::Layer::create();
    layer->setPosition(5, 7);
    EXPECT_EQ(layer->getContentSize(), engine::Size(1024, 614));
    EXPECT_EQ(layer->getAnchorPoint(), Vec2(0.5f, 0.5f));
    // A layer's position places its corner although its anchor is the centre. A plain node of this
    // size would have its corner at (5 - 512, 7 - 307) = (-507, -300).
    Vec2 corner = layer->convertToWorldSpace({0, 0});
    EXPECT_NEAR(corner.x, 5, 1e-3);
    EXPECT_NEAR(corner.y, 7, 1e-3);

    auto* node = Node::create();
    node->setContentSize({100, 50});
    node->setAnchorPoint({0.5f, 0.5f});
    node->setPosition(0, 0);
    node->setRotation(90);
    engine::Rect box = node->getBoundingBox();
    // A quarter turn swaps the sides: 100x50 becomes 50x100, still centred on the position because
    // the anchor is the middle.
    EXPECT_NEAR(box.size.width, 50, 1e-3);
    EXPECT_NEAR(box.size.height, 100, 1e-3);
    EXPECT_NEAR(box.getMidX(), 0, 1e-3);
}

TEST_F(NodeTest, OpacityAndColourCascadeOnlyThroughCascadingParents) {
    auto* top = Node::create();
    auto* middle = Node::create();
    auto* leaf = Node::create();
    top->addChild(middle);
    middle->addChild(leaf);
    top->setOpacity(128);
    middle->setOpacity(255);
    leaf->setOpacity(255);
    top->setColor({255, 0, 128});
    EXPECT_EQ(leaf->getDisplayedOpacity(), 255) << "no cascade by default";

    top->setCascadeOpacityEnabled(true);
    top->setCascadeColorEnabled(true);
    EXPECT_EQ(middle->getDisplayedOpacity(), 128);
    // Cascading is set per node and covers one level: the top reaches the middle, but the leaf
    // needs the middle's own flag.
    EXPECT_EQ(leaf->getDisplayedOpacity(), 255) << "the middle node does not pass it on";

    middle->setCascadeOpacityEnabled(true);
    middle->setCascadeColorEnabled(true);
    leaf->setOpacity(128);
    leaf->setColor({255, 255, 0});
    // 128 * 128 / 255 is 64.25, shown as 64. Colours multiply per channel in the same way: (255,
    // 0, 128) with (255, 255, 0) gives (255, 0, 0).
    EXPECT_EQ(leaf->getDisplayedOpacity(), 64);
    EXPECT_EQ(leaf->getDisplayedColor(), (engine::Color3B{255, 0, 0}));
}

TEST_F(NodeTest, ChildLookupAndRemovalByTagAndName) {
    auto* parent = Node::create();
    auto* a = Node::create();
    parent->addChild(a, 0, 7);
    parent->addChild(Node::create(), 0, std::string("b"));
    EXPECT_EQ(parent->getChildByTag(7), a);
    // A child added by name gets no tag.
    EXPECT_EQ(parent->getChildByName("b")->getTag(), Node::INVALID_TAG);
    parent->removeChildByTag(7);
    parent->removeChildByName("b");
    // Removing an unknown tag changes nothing and only writes a log line.
    parent->removeChildByTag(99);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_EQ(countLog("no child with tag 99"), 1);
}

} // namespace
