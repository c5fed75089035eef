/*
 * Checks the ToastBox message box: the panel's size, the shrinking of button texts, who hears of a
 * press, the opening animation, the touch block and the no and yes marks. The helpers find the
 * message, buttons and button texts below the panel by node type and tag. create() takes the
 * message, two button texts, where an empty second one means a single button, and a flag for the
 * animation. State in Util::shared() matters too: create() registers the box in openMessageBox,
 * and isBackSound decides whether a press is heard.
 */
#include "ui/ToastBox.hpp"
#include "engine/scene/Label.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/MenuItem.hpp"
#include "engine/scene/Scale9Sprite.hpp"
#include "engine/scene/Sprite.hpp"
#include "menu/MenuFixture.hpp"
#include "ui/PopupFrame.hpp"

#include <cmath>

namespace menutest {
namespace {

class ToastBoxTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        scene_ = engine::Scene::create();
        runScene(scene_);
    }
    // Adds the box as the creator does: the parent owns it.
    ToastBox* show(ToastBox* box) {
        scene_->addChild(box, 100);
        return box;
    }
    static engine::MenuItemImage* button(ToastBox* box, int index) {
        // An item's tag is its index, 0 or 1. A box with one button has no item 1 and gives null,
        // which the width test relies on.
        for (engine::Node* child : box->getPanel()->getChildren())
            if (auto* menu = dynamic_cast<engine::Menu*>(child))
                return dynamic_cast<engine::MenuItemImage*>(menu->getChildByTag(index));
        return nullptr;
    }
    static engine::Label* buttonLabel(ToastBox* box, int index) {
        engine::MenuItemImage* item = button(box, index);
        if (!item || !item->getNormalImage())
            return nullptr;
        for (engine::Node* child : item->getNormalImage()->getChildren())
            if (auto* label = dynamic_cast<engine::Label*>(child))
                return label;
        return nullptr;
    }
    static engine::Label* message(ToastBox* box) {
        // Only the panel's direct children are searched, so the button texts deeper down are not
        // taken for the message.
        for (engine::Node* child : box->getPanel()->getChildren())
            if (auto* label = dynamic_cast<engine::Label*>(child))
                return label;
        return nullptr;
    }
    engine::Scene* scene_ = nullptr;
};

const std::string kLong =
    "This message is much longer than six hundred points at the message size, so the box has to wrap it "
    "onto a second line";

TEST_F(ToastBoxTest, PanelWidthFollowsButtonsAndWrapping) {
    // The line count is a lower bound, since the exact wrapping depends on the font. A wrapped
    // message gives a width of 660 with or without a second button; a short one gives 450 with one
    // button and 512 with two.
    struct Case {
        std::string message, second;
        float width;
        int lines;
    };
    const Case cases[] = {
        {"Short", "", 450, 1},
        {"Short", "yes", 512, 1},
        {kLong, "", 660, 2},
        {kLong, "yes", 660, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 10) + " / " + c.second);
        ToastBox* box = show(ToastBox::create(c.message, "no", c.second, false));
        ASSERT_NE(box->getPanel(), nullptr);
        const engine::Size panel = box->getPanel()->getContentSize();
        EXPECT_FLOAT_EQ(panel.width, c.width);
        engine::Label* text = message(box);
        ASSERT_NE(text, nullptr);
        EXPECT_GE(text->getLineCount(), c.lines);
        // For a text 31 high the panel is 162 high, and the text's y is 162 - 15.5 - 30 = 116.5,
        // cut to 116.
        EXPECT_FLOAT_EQ(panel.height, text->getContentSize().height + 131);
        EXPECT_FLOAT_EQ(text->getPositionY(),
                        std::trunc(panel.height - text->getContentSize().height / 2 - 30));
        EXPECT_EQ(box->getPanel()->getScale(), 1.0f);
        EXPECT_EQ(button(box, 1) != nullptr, !c.second.empty());
        box->removeFromParent();
    }
}

TEST_F(ToastBoxTest, ButtonLabelsShrinkToAWholeSizeThatFits) {
    ToastBox* box =
        show(ToastBox::create("Hello", "OK", "A much too long label for such a small button", false));
    engine::Label* fits = buttonLabel(box, 0);
    engine::Label* shrunk = buttonLabel(box, 1);
    ASSERT_NE(fits, nullptr);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(fits->getTTFFontSize(), 23);
    const float size = shrunk->getTTFFontSize();
    EXPECT_LT(size, 23);
    EXPECT_EQ(size, std::trunc(size));
    // The text leaves 20 units of the button's width free, with 1 of tolerance: on a button 150
    // wide it may be at most 131 wide.
    EXPECT_LE(shrunk->getContentSize().width, button(box, 1)->getContentSize().width - 20 + 1);
    // Two buttons sit symmetrically about the panel's centre, at y 50.
    const float mid = box->getPanel()->getContentSize().width / 2;
    EXPECT_FLOAT_EQ(button(box, 0)->getPositionX() + button(box, 1)->getPositionX(), 2 * mid);
    EXPECT_FLOAT_EQ(button(box, 0)->getPositionY(), 50);
}

TEST_F(ToastBoxTest, APressReportsToTheCallbackElseTheDelegateNeverBoth) {
    struct Recorder : ToastBoxDelegate {
        std::vector<int> indices;
        void clickedButtonAtIndex(ToastBox*, int index) override { indices.push_back(index); }
    };
    struct Case {
        bool withCallback, withDelegate;
        int press;
        std::vector<int> toCallback, toDelegate;
    };
    // The callback wins when both are set; the delegate hears of the press only without one, and
    // with neither the box just closes.
    const Case cases[] = {
        {true, true, 1, {1}, {}},
        {true, false, 0, {0}, {}},
        {false, true, 1, {}, {1}},
        {false, false, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.withCallback) + std::to_string(c.withDelegate));
        advance(kQuietAfterClose); // touches reach nothing for a moment after the last box closed
        clearTrace();
        // The box refers to these two locals, so it must be gone before the row ends; the press
        // closes it and the child count confirms that.
        Recorder recorder;
        std::vector<int> toCallback;
        // The callback's parameters choose the create() overload: a box and an index for presses,
        // a bool for the opening.
        ToastBox* box = c.withCallback ? ToastBox::create([&](ToastBox*, int i) { toCallback.push_back(i); },
                                                          "Question?", "no", "yes", false)
                                       : ToastBox::create("Question?", "no", "yes", false);
        if (c.withDelegate)
            box->delegate = &recorder;
        show(box);
        tapNode(button(box, c.press));
        EXPECT_EQ(toCallback, c.toCallback);
        EXPECT_EQ(recorder.indices, c.toDelegate);
        EXPECT_EQ(scene_->getChildrenCount(), 0u);
        EXPECT_EQ(Util::shared()->openMessageBox, nullptr);
        EXPECT_EQ(playedSounds(), std::vector<std::string>{"sound/ui_base_2.mp3"});
    }
}

TEST_F(ToastBoxTest, SoundOffClosesSilently) {
    // Set on the shared Util before the press; the box still closes and only the sound is left
    // out.
    Util::shared()->isBackSound = false;
    ToastBox* box = show(ToastBox::create("Hi", "OK", "", false));
    tapNode(button(box, 0));
    EXPECT_EQ(scene_->getChildrenCount(), 0u);
    EXPECT_TRUE(playedSounds().empty());
}

TEST_F(ToastBoxTest, PopInCallsOpenedOnlyWhenAnimated) {
    std::vector<bool> opened;
    ToastBox* still = show(ToastBox::create([&](bool b) { opened.push_back(b); }, "Still", "OK", "", false));
    advance(1.0);
    EXPECT_TRUE(opened.empty());
    still->removeFromParent();

    ToastBox* popping = show(ToastBox::create([&](bool b) { opened.push_back(b); }, "Pop", "OK", "", true));
    // Read before any frame has run, so this is the scale the animation starts from; half a second
    // later it has reached 1 and the callback has come exactly once.
    EXPECT_FLOAT_EQ(popping->getPanel()->getScale(), 0.7f);
    advance(0.5);
    EXPECT_EQ(opened, std::vector<bool>{true});
    EXPECT_FLOAT_EQ(popping->getPanel()->getScale(), 1.0f);
}

TEST_F(ToastBoxTest, TheOpenBoxPointerIsNeverStale) {
    Util* util = Util::shared();
    ToastBox* first = show(ToastBox::create("First", "OK", "", false));
    EXPECT_EQ(util->openMessageBox, first);
    // Removed by its owner without a press (the main menu's back key).
    scene_->removeChild(first);
    EXPECT_EQ(util->openMessageBox, nullptr);

    ToastBox* a = show(ToastBox::create("A", "OK", "", false));
    // The newest box takes over the single pointer, so a box that goes away may clear it only
    // while it is the one registered.
    ToastBox* b = show(ToastBox::create("B", "OK", "", false));
    EXPECT_EQ(util->openMessageBox, b);
    scene_->removeChild(a); // an older box going away leaves the newer one registered
    EXPECT_EQ(util->openMessageBox, b);
    // The whole scene going away.
    engine::Director::shared().replaceScene(engine::Scene::create());
    // The pointer is cleared when the box goes with its old scene, so frames run for the switch
    // and the pool drops what it still holds before the check.
    step(2);
    engine::AutoreleasePool::shared().drain();
    EXPECT_EQ(util->openMessageBox, nullptr);

    // A box never added goes with the frame's pool.
    auto* orphan = ToastBox::create("Orphan", "OK", "", false);
    // create() alone registers the box, before any parent owns it. The drain below frees it, so
    // orphan must not be used afterwards.
    EXPECT_EQ(util->openMessageBox, orphan);
    engine::AutoreleasePool::shared().drain();
    EXPECT_EQ(util->openMessageBox, nullptr);
}

TEST_F(ToastBoxTest, TheDimmedScreenSwallowsTouchesOutsideTheButtons) {
    int below = 0;
    // The item covers 1024 by 614 from the corner (0, 0), so the tap at (20, 20) lies on it and
    // would be counted if the box let it through.
    auto* item = engine::MenuItemImage::create();
    item->setContentSize(engine::Size(1024, 614));
    item->setAnchorPoint(engine::Vec2(0, 0));
    item->setCallback([&](engine::Ref*) { ++below; });
    engine::Menu* menu = engine::Menu::create();
    menu->setPosition(engine::Vec2(0, 0));
    menu->addChild(item);
    scene_->addChild(menu);
    show(ToastBox::create("Block", "OK", "", false));
    tap(20, 20);
    step();
    EXPECT_EQ(below, 0);
}

TEST_F(ToastBoxTest, MarksTellNoFromYesBesideTheTexts) {
    ToastBox* box = show(ToastBox::create("Do you want to stop playing?", "No", "Yes", false));
    box->markNoAndYes();
    const char* marks[] = {"image/toast/mark_no.png", "image/toast/mark_yes.png"};
    const char* texts[] = {"No", "Yes"};
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(texts[index]);
        engine::MenuItemImage* item = button(box, index);
        ASSERT_NE(item, nullptr);
        // Each state of the button has its own children, so the mark has to be in both or it would
        // vanish while the button is pressed.
        for (engine::Node* image : {item->getNormalImage(), item->getSelectedImage()}) {
            engine::Sprite* mark = nullptr;
            engine::Label* label = nullptr;
            for (engine::Node* child : image->getChildren()) {
                if (auto* sprite = dynamic_cast<engine::Sprite*>(child);
                    sprite && sprite->getImageName() == marks[index])
                    mark = sprite;
                if (auto* l = dynamic_cast<engine::Label*>(child))
                    label = l;
            }
            ASSERT_NE(mark, nullptr);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->getString(), texts[index]);
            // The mark sits left of the text, both inside the button.
            const engine::Rect markBox = mark->getBoundingBox(), textBox = label->getBoundingBox();
            // Both boxes are in the coordinates of the same image, whose left edge is 0. On a
            // button 150 wide the text must end at 140 or before.
            EXPECT_GE(markBox.getMinX(), 0);
            EXPECT_LT(markBox.getMaxX(), textBox.getMinX());
            EXPECT_LE(textBox.getMaxX(), item->getContentSize().width - 10);
        }
    }
    // A notice with one button is no question: it gets no mark.
    ToastBox* notice = show(ToastBox::create("Update the app to the latest version.", "Ok", "", false));
    notice->markNoAndYes();
    for (engine::Node* child : button(notice, 0)->getNormalImage()->getChildren())
        EXPECT_EQ(dynamic_cast<engine::Sprite*>(child), nullptr);
}

} // namespace
} // namespace menutest
