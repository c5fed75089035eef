#include "engine/scene/Menu.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/MenuItem.hpp"
#include "engine/scene/Scene.hpp"
#include "support/Harness.hpp"

namespace {

using engine::MenuItemImage;
using engine::Node;
using TouchPhase = engine::EventDispatcher::TouchPhase;

// A scene with one menu at (0, 0) holding a 100x50 item centred on (200, 200), and a listener after the
// scene graph that counts the touches nobody above took.
class MenuTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        scene = engine::Scene::create();
        holder = Node::create();
        scene->addChild(holder);
        item = MenuItemImage::create();
        item->setContentSize({100, 50});
        item->setPosition(200, 200);
        item->setCallback([this](engine::Ref* sender) {
            EXPECT_EQ(sender, item);
            ++activations;
        });
        menu = engine::Menu::create({item});
        menu->setPosition(0, 0);
        holder->addChild(menu);
        auto* below = engine::EventListenerTouchOneByOne::create();
        below->onTouchBegan = [this](engine::Touch*, engine::Event*) {
            ++reachedBelow;
            // Declining the touch keeps this listener a mere counter; it sees the BEGAN phase
            // only.
            return false;
        };
        engine::Director::shared().getEventDispatcher().addEventListenerWithFixedPriority(below, 1);
        runScene(scene);
    }

    // Plain pointers: the running scene keeps these nodes alive. A test that takes one out and
    // uses it again must hold its own reference.
    engine::Scene* scene = nullptr;
    Node* holder = nullptr;
    engine::Menu* menu = nullptr;
    MenuItemImage* item = nullptr;
    int activations = 0;
    int reachedBelow = 0;
};

TEST_F(MenuTest, DefaultsCentreTheMenuAndCascade) {
    auto* fresh = engine::Menu::create();
    // Half of the 1024x614 content size, so a new menu sits in the centre.
    EXPECT_EQ(fresh->getPosition(), engine::Vec2(512, 307));
    EXPECT_EQ(fresh->getContentSize(), engine::Size(1024, 614));
    EXPECT_TRUE(fresh->isCascadeOpacityEnabled());
    EXPECT_TRUE(item->isCascadeOpacityEnabled());
    EXPECT_TRUE(item->isCascadeColorEnabled());
}

TEST_F(MenuTest, TapOnTheItemRunsItsCallbackAndSwallowsTheTouch) {
    tap(200, 200);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(reachedBelow, 0);
    // The item covers x from 150 to 250 and y from 175 to 225, so this point is just inside its
    // top right corner.
    tap(249, 224); // edges count as inside
    EXPECT_EQ(activations, 2);
}

TEST_F(MenuTest, TouchOutsideEveryItemPassesThrough) {
    tap(300, 200);
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(reachedBelow, 1);
}

TEST_F(MenuTest, ReleaseOutsideTheItemRunsNothing) {
    touch(TouchPhase::BEGAN, 200, 200);
    EXPECT_TRUE(item->isSelected());
    touch(TouchPhase::ENDED, 400, 400);
    EXPECT_EQ(activations, 0);
    EXPECT_FALSE(item->isSelected());

    // Off and back on again: the release counts.
    touch(TouchPhase::BEGAN, 200, 200);
    // The menu keeps the touch after it has left the item; that is how a later move can select the
    // item again.
    touch(TouchPhase::MOVED, 400, 400);
    EXPECT_FALSE(item->isSelected());
    touch(TouchPhase::MOVED, 210, 205);
    EXPECT_TRUE(item->isSelected());
    touch(TouchPhase::ENDED, 210, 205);
    EXPECT_EQ(activations, 1);

    touch(TouchPhase::BEGAN, 200, 200);
    // Cancelling over the item deselects it but runs nothing, so the count stays at 1 from the
    // release before.
    touch(TouchPhase::CANCELLED, 200, 200);
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(item->isSelected());
}

TEST_F(MenuTest, NoTouchWhileTheMenuCannotBeUsed) {
    struct Case {
        const char* name;
        std::function<void(bool)> set; // true: the blocking state, false: back to normal
    };
    const Case cases[] = {
        {"invisible ancestor", [this](bool on) { holder->setVisible(!on); }},
        {"invisible menu", [this](bool on) { menu->setVisible(!on); }},
        {"disabled menu", [this](bool on) { menu->setEnabled(!on); }},
        {"disabled item", [this](bool on) { item->setEnabled(!on); }},
        {"invisible item", [this](bool on) { item->setVisible(!on); }},
        {"paused menu", [this](bool on) { on ? menu->pause() : menu->resume(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both counters restart for each case, so the expected values don't depend on the cases
        // before.
        activations = reachedBelow = 0;
        c.set(true);
        tap(200, 200);
        EXPECT_EQ(activations, 0);
        EXPECT_EQ(reachedBelow, 1) << "the touch goes on to what lies below";
        // The second tap shows that undoing the state is enough to make the item work again, and
        // it leaves the scene normal for the next case.
        c.set(false);
        tap(200, 200);
        EXPECT_EQ(activations, 1);
    }
}

TEST_F(MenuTest, TheMenuDrawnOnTopTakesTheTouch) {
    int topActivations = 0;
    auto* topItem = MenuItemImage::create();
    topItem->setContentSize({100, 50});
    topItem->setPosition(200, 200);
    topItem->setCallback([&](engine::Ref*) { ++topActivations; });
    auto* top = engine::Menu::create({topItem});
    top->setPosition(0, 0);
    // top is a sibling of holder, which sits at z 0. At 5 it is drawn after holder's whole
    // subtree, at -1 before it, and touches are offered in the reverse of that order.
    scene->addChild(top, 5);
    tap(200, 200);
    EXPECT_EQ(topActivations, 1);
    EXPECT_EQ(activations, 0);

    // Lowering it below the other menu's branch hands the touch back.
    top->setLocalZOrder(-1);
    tap(200, 200);
    EXPECT_EQ(topActivations, 1);
    EXPECT_EQ(activations, 1);
}

TEST_F(MenuTest, ItemRectFollowsTheMenuPositionAndItemScale) {
    menu->setPosition(100, 0);
    // The item's position is relative to the menu, so it has moved to (300, 200) and now covers x
    // from 250 to 350.
    tap(200, 200);
    EXPECT_EQ(activations, 0);
    tap(300, 200);
    EXPECT_EQ(activations, 1);
    item->setScale(0.5f); // 50x25 around (300, 200)
    // Inside the full-size item but outside the scaled one, which covers x from 275 to 325 and y
    // from 187.5 to 212.5. The point (320, 210) lies within both.
    tap(340, 200);
    EXPECT_EQ(activations, 1);
    tap(320, 210);
    EXPECT_EQ(activations, 2);
}

TEST_F(MenuTest, SmallItemsAreTouchedAroundThemAndNeighboursShareTheGap) {
    // Two 60-point buttons 10 apart beside the 100x50 item: each is touched over 76 points around its
    // centre except towards its neighbour, where the gap is split halfway.
    int left = 0, right = 0;
    auto small = [&](float x, int& count) {
        auto* button = MenuItemImage::create();
        button->setContentSize({60, 60});
        button->setPosition(x, 400);
        button->setCallback([&count](engine::Ref*) { ++count; });
        menu->addChild(button);
        return button;
    };
    small(500, left);
    small(570, right);
    struct Case {
        float x, y;
        int left, right, item;
    };
    const Case cases[] = {
        {500, 400, 1, 0, 0}, // drawn centre
        {500, 437, 1, 0, 0}, // 37 above: within the fingertip area
        {463, 363, 1, 0, 0}, // its lower left corner
        {500, 439, 0, 0, 0}, // beyond 38
        {534, 400, 1, 0, 0}, // in the gap, nearer the left button
        {536, 400, 0, 1, 0}, // in the gap, nearer the right button
        {200, 236, 0, 0, 1}, // the 100x50 item: 36 above its centre
        {200, 240, 0, 0, 0}, //   and 40 above
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        left = right = activations = 0;
        tap(c.x, c.y);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(activations, c.item);
    }

    // Sizes are measured in design points: a menu drawn at half size still gives 76 points around.
    menu->setScale(0.5f); // the left button: 30 points around (250, 200)
    left = 0;
    tap(250, 237);
    EXPECT_EQ(left, 1);
    tap(250, 240);
    EXPECT_EQ(left, 1);
}

TEST_F(MenuTest, CallbackMayRemoveTheMenu) {
    // Takes the menu and the item out of the scene while the menu is still handling the release
    // that called this.
    item->setCallback([this](engine::Ref*) {
        ++activations;
        holder->removeFromParent();
    });
    tap(200, 200);
    step(2);
    EXPECT_EQ(activations, 1);
    tap(200, 200);
    EXPECT_EQ(activations, 1);
    // The first tap was swallowed by the menu, so this one touch is the second tap, which no
    // longer finds a menu.
    EXPECT_EQ(reachedBelow, 1);
}

TEST_F(MenuTest, MenuThatLeavesAndReentersTakesTouchesAgain) {
    // Without this reference, removal could free the menu before it is added again.
    engine::RefPtr<engine::Menu> keep(menu);
    menu->removeFromParentAndCleanup(true);
    tap(200, 200);
    EXPECT_EQ(activations, 0);
    // Clean-up drops a node's listeners, so entering the scene has to make the menu listen afresh.
    holder->addChild(menu);
    tap(200, 200);
    EXPECT_EQ(activations, 1);
}

TEST(MenuItemImage, ShowsExactlyOneImageForItsState) {
    auto image = [](float w, float h) {
        auto* node = Node::create();
        node->setContentSize({w, h});
        return node;
    };
    Node* normal = image(80, 40);
    Node* selected = image(80, 40);
    Node* disabled = image(80, 40);
    // The item has no parent here, so the RefPtr keeps it alive; the three images become its
    // children.
    engine::RefPtr<MenuItemImage> item(MenuItemImage::createWithNodes(normal, selected, disabled, nullptr));
    EXPECT_EQ(item->getContentSize(), engine::Size(80, 40));
    EXPECT_EQ(item->getChildrenCount(), 3u);
    // Gives one letter per visible image, in the order normal, selected, disabled. "-S-" means
    // that only the selected image shows, and two letters at once would reveal an overlap.
    auto shown = [&] {
        std::string s;
        s += normal->isVisible() ? "N" : "-";
        s += selected->isVisible() ? "S" : "-";
        s += disabled->isVisible() ? "D" : "-";
        return s;
    };
    EXPECT_EQ(shown(), "N--");
    item->selected();
    EXPECT_EQ(shown(), "-S-");
    item->unselected();
    item->setEnabled(false);
    EXPECT_EQ(shown(), "--D");
    item->setEnabled(true);
    EXPECT_EQ(shown(), "N--");

    // Without a disabled image the normal one stands in; a new normal image resizes the item.
    item->setDisabledImage(nullptr);
    item->setEnabled(false);
    EXPECT_EQ(shown(), "N--");
    Node* bigger = image(120, 60);
    item->setNormalImage(bigger);
    EXPECT_EQ(item->getContentSize(), engine::Size(120, 60));
    // The disabled image has gone and the new normal image replaced the old one, which leaves
    // normal and selected.
    EXPECT_EQ(item->getChildrenCount(), 2u);
    EXPECT_TRUE(bigger->isVisible());
}

} // namespace
