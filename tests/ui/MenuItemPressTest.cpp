/*
 * Presses menu buttons with simulated touches in a headless scene and checks their pictures,
 * selected state and callback. Each test creates an item, usually puts it on screen with show(),
 * and sends touches to its centre. The fixture's callback counts the presses, so a test can tell a
 * completed press from a cancelled one.
 */
#include "engine/assets/SpriteFrameCache.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/Scene.hpp"
#include "support/Harness.hpp"
#include "ui/MyMenuItem.hpp"
#include "ui/ScaleMenuItem.hpp"

#include <functional>

namespace {

using engine::MenuItemImage;

constexpr const char* kButton = "common/img/popup/option/button.png"; // 200 x 64

class MenuItemPressTest : public test::HeadlessTest {
protected:
    // Puts the item into a running scene's menu with its centre at (300, 200).
    void show(MenuItemImage* item) {
        engine::Scene* scene = engine::Scene::create();
        engine::Menu* menu = engine::Menu::create();
        // With the menu at the origin, the item's position is also its place in the scene, so a
        // touch at (300, 200) hits its centre.
        menu->setPosition(0, 0);
        item->setPosition(300, 200);
        menu->addChild(item);
        scene->addChild(menu);
        runScene(scene);
    }

    // The press feedback every button must give: the 110 % copy, centred on the item.
    static void expectEnlargedCopyCentred(MenuItemImage* item) {
        engine::Node* selected = item->getSelectedImage();
        ASSERT_NE(selected, nullptr);
        EXPECT_FLOAT_EQ(selected->getScale(), 1.1f);
        EXPECT_FLOAT_EQ(selected->getAnchorPoint().x, 0.5f);
        EXPECT_FLOAT_EQ(selected->getAnchorPoint().y, 0.5f);
        // Half the item's size: the 200 x 64 button has its enlarged copy at (100, 32), so it
        // grows evenly to all sides.
        EXPECT_FLOAT_EQ(selected->getPositionX(), item->getContentSize().width / 2);
        EXPECT_FLOAT_EQ(selected->getPositionY(), item->getContentSize().height / 2);
    }

    int pressed = 0;
    MenuItemImage::Callback count = [this](engine::Ref*) { ++pressed; };
};

TEST_F(MenuItemPressTest, ScaleItemShowsTheEnlargedCopyWhilePressed) {
    auto* item = ScaleMenuItem::create(kButton, count);
    EXPECT_EQ(item->getContentSize().width, 200);
    EXPECT_EQ(item->getContentSize().height, 64);
    expectEnlargedCopyCentred(item);
    show(item);

    touch(TouchPhase::BEGAN, 300, 200);
    EXPECT_TRUE(item->isSelected());
    EXPECT_TRUE(item->getSelectedImage()->isVisible());
    EXPECT_FALSE(item->getNormalImage()->isVisible());
    touch(TouchPhase::ENDED, 300, 200);
    // The callback belongs to the release; the touch down only swaps the pictures.
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(item->isSelected());
}

TEST_F(MenuItemPressTest, ReleasingOutsideCancelsThePress) {
    auto* item = ScaleMenuItem::create(kButton, count);
    show(item);
    touch(TouchPhase::BEGAN, 300, 200);
    // The button spans x 200 to 400 and y 168 to 232, so this point is well outside it.
    touch(TouchPhase::MOVED, 600, 500);
    touch(TouchPhase::ENDED, 600, 500);
    EXPECT_EQ(pressed, 0);
    EXPECT_FALSE(item->isSelected());
}

TEST_F(MenuItemPressTest, MissingPictureLeavesAnEmptySilentItemAndOneLogLine) {
    auto* item = ScaleMenuItem::create("no/such/picture.png", count);
    // The search also matches the full path in the next check, so a count of 1 means that nothing
    // else logged the missing file.
    EXPECT_EQ(countLog("picture.png"), 1);
    EXPECT_EQ(countLog("____ ScaleMenuItem, IMAGE IS NOT CONSIST :: no/such/picture.png"), 1);
    EXPECT_EQ(item->getNormalImage(), nullptr);
    EXPECT_EQ(item->getSelectedImage(), nullptr);
    // The failed load drops the callback that was passed in.
    EXPECT_FALSE(item->hasCallback());
    EXPECT_EQ(item->getContentSize().width, 0);
    EXPECT_EQ(item->getContentSize().height, 0);

    show(item);
    tap(300, 200);
    EXPECT_EQ(pressed, 0);
    EXPECT_FALSE(item->isSelected());
}

TEST_F(MenuItemPressTest, MyItemFromAFileOrAFrameGivesTheSameFeedback) {
    // The frames have to be in the shared cache before an item can be created from a frame name.
    engine::SpriteFrameCache::shared().addSpriteFramesWithFile("img_icon.plist");
    struct Case {
        const char* name;
        bool isFrame;
    };
    for (const Case& c : {Case{kButton, false}, Case{"badge_star.png", true}}) {
        auto* item = MyMenuItem::create(c.name, count, c.isFrame);
        EXPECT_GT(item->getContentSize().width, 0) << c.name;
        expectEnlargedCopyCentred(item);
        show(item);
        // Both cases share the fixture's counter, so it starts again from zero for each item.
        pressed = 0;
        tap(300, 200);
        EXPECT_EQ(pressed, 1) << c.name;
    }
}

TEST_F(MenuItemPressTest, MyItemWithAnUnknownFrameDoesNotCrash) {
    auto* item = MyMenuItem::create("no_such_frame.png", count, true);
    EXPECT_EQ(item->getSelectedImage(), nullptr);
    EXPECT_TRUE(item->hasCallback()) << "no load check: the callback is kept";
    show(item);
    tap(300, 200); // pressing an item without pictures must not touch a missing selected image
}

} // namespace
