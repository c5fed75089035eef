/*
 * Drives the consent scene with simulated taps and checks what is shown, what is stored and what
 * the host is asked to open. Each test builds the scene with enter(), finds nodes by tag, touches
 * them and reads back node state, settings or the recorded trace. Both rows must be ticked before
 * accept works, and accepting leads to one delayed scene change. Settings for the language and the
 * parental gate are written before the scene is created.
 */
#include "menu/PrivacyPopupScene.hpp"
#include "MenuFixture.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/scene/Label.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/MenuItem.hpp"
#include "engine/scene/Sprite.hpp"
#include "support/DrawnPixels.hpp"
#include "ui/ParentalGate.hpp"

namespace menutest {
namespace {

// Nodes are found by tag under two parents: the popup holds the pictures of a row's state,
// consentMenu the parts that take touches. Rows count from 1, so tags are worked out as an offset
// plus the row.
class PrivacyPopupSceneTest : public MenuTest {
protected:
    PrivacyPopupScene* enter() {
        runScene(PrivacyPopupScene::createScene());
        return layer<PrivacyPopupScene>();
    }
    static engine::Node* popup(PrivacyPopupScene* scene) { return scene->getChildByTag(1); }
    // Two nodes draw a row's state, tagged 9 and 4 for row 1, 10 and 5 for row 2. They must be
    // shown and hidden together, so each read of the state also checks that they agree.
    static bool checked(PrivacyPopupScene* scene, int row) {
        engine::Node* highlight = popup(scene)->getChildByTag(8 + row);
        engine::Node* mark = popup(scene)->getChildByTag(3 + row);
        EXPECT_EQ(highlight->isVisible(), mark->isVisible());
        return highlight->isVisible();
    }
    static engine::MenuItemImage* accept(PrivacyPopupScene* scene) {
        return dynamic_cast<engine::MenuItemImage*>(scene->consentMenu->getChildByTag(8));
    }
    static std::string acceptImage(PrivacyPopupScene* scene) {
        auto* sprite = dynamic_cast<engine::Sprite*>(accept(scene)->getNormalImage());
        return sprite ? sprite->getImageName() : "";
    }
    void touchRow(PrivacyPopupScene* scene, int row) { tapNode(scene->consentMenu->getChildByTag(1 + row)); }
};

TEST_F(PrivacyPopupSceneTest, RowsToggleAndAcceptFollowsBoth) {
    PrivacyPopupScene* scene = enter();
    ASSERT_NE(scene, nullptr);
    struct Step {
        int touchRow;
        bool row1, row2, enabled;
    };
    // The steps pass through all four combinations of ticks. The fifth unticks row 2 while row 1
    // stays ticked, so accept has to turn off again, not just on.
    const Step steps[] = {
        {1, true, false, false}, {1, false, false, false}, {2, false, true, false},
        {1, true, true, true},   {2, true, false, false},  {2, true, true, true},
    };
    EXPECT_FALSE(accept(scene)->isEnabled());
    for (const Step& s : steps) {
        SCOPED_TRACE(s.touchRow);
        touchRow(scene, s.touchRow);
        EXPECT_EQ(checked(scene, 1), s.row1);
        EXPECT_EQ(checked(scene, 2), s.row2);
        EXPECT_EQ(accept(scene)->isEnabled(), s.enabled);
        EXPECT_EQ(acceptImage(scene), s.enabled ? "common/img/popup/privacy/button_on.png"
                                                : "common/img/popup/privacy/button_off.png");
    }
}

TEST_F(PrivacyPopupSceneTest, TheRowTouchAreaCoversTheTextAndTheBox) {
    PrivacyPopupScene* scene = enter();
    engine::Node* area = scene->consentMenu->getChildByTag(2);
    EXPECT_EQ(area->getContentSize(), engine::Size(500, 70));
    EXPECT_EQ(area->getPositionX(), 76);
    // A touch near the area's right end (over the row text) toggles the row.
    const engine::Vec2 p = area->convertToWorldSpace(engine::Vec2(480, 35));
    // p lies 20 short of the right end of the 500-wide area and at half its height of 70, so the
    // tap fails if the area shrinks to the box alone.
    tap(p.x, p.y);
    step();
    EXPECT_TRUE(checked(scene, 1));
}

TEST_F(PrivacyPopupSceneTest, AcceptWithOneRowDoesNothingAndIsSilent) {
    PrivacyPopupScene* scene = enter();
    touchRow(scene, 1);
    // Cleared after the row is ticked, so that what the trace holds later comes from the tap on
    // accept.
    clearTrace();
    tapNode(accept(scene));
    EXPECT_TRUE(playedSounds().empty());
    EXPECT_FALSE(engine::Settings::shared().getBoolForKey("isCheckPrivacy", false));
    advance(2);
    EXPECT_TRUE(traceEvents("scene").empty());
}

TEST_F(PrivacyPopupSceneTest, AcceptStoresTheConsentAndLeavesForTheMainMenuOnce) {
    PrivacyPopupScene* scene = enter();
    touchRow(scene, 1);
    touchRow(scene, 2);
    clearTrace();
    tapNode(accept(scene));
    EXPECT_TRUE(engine::Settings::shared().getBoolForKey("isCheckPrivacy", false));
    EXPECT_EQ(traceEvents("flush").size(), 1u);
    // The press itself disables accept, so the tap repeated below cannot start the scene change a
    // second time.
    EXPECT_FALSE(accept(scene)->isEnabled());
    // Touches during the fade change nothing (three taps: 0.1 s).
    touchRow(scene, 1);
    touchRow(scene, 1);
    tapNode(accept(scene));
    // With the 0.1 s of taps this reaches about 1.4 s after accepting, with no change yet; the
    // next 0.3 s leads to about 1.7 s. The change must fall between the two, and exactly one event
    // shows that the extra taps added none.
    advance(1.3);
    EXPECT_TRUE(traceEvents("scene").empty());
    advance(0.3);
    const auto scenes = traceEvents("scene");
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(field(scenes[0], "to"), "MainScene");
    EXPECT_EQ(field(scenes[0], "transition"), "none");
}

TEST_F(PrivacyPopupSceneTest, TextsAndPagesByLanguage) {
    struct Case {
        // An absent value leaves is_korean unset, which must give the same English texts and pages
        // as 0.
        std::optional<int> isKorean;
        std::string popupImage, view, terms, privacy;
    };
    const Case cases[] = {
        {std::nullopt, "common/img/popup/privacy/popup_en.png", "View",
         "http://policy.test/policy/en/service/", "http://policy.test/policy/en/privacy/"},
        {0, "common/img/popup/privacy/popup_en.png", "View", "http://policy.test/policy/en/service/",
         "http://policy.test/policy/en/privacy/"},
        {1, "common/img/popup/privacy/popup.png", "읽기", "http://policy.test/policy/kr/service/",
         "http://policy.test/policy/kr/privacy/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        engine::Settings::shared().clear();
        // clear() has just dropped the settings, so the gate is switched off anew for each case;
        // otherwise a tap on a link would wait for the gate's answer and no page would be
        // requested.
        engine::Settings::shared().setBoolForKey("parental_gate", false);
        if (c.isKorean)
            engine::Settings::shared().setIntegerForKey("is_korean", *c.isKorean);
        clearTrace();
        PrivacyPopupScene* scene = enter();
        EXPECT_EQ(dynamic_cast<engine::Sprite*>(popup(scene))->getImageName(), c.popupImage);
        auto* view = dynamic_cast<engine::MenuItemLabel*>(scene->consentMenu->getChildByTag(6));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getLabel()->getString(), c.view);
        EXPECT_EQ(view->getPositionX(), c.isKorean == 1 ? 664 : 720);
        tapNode(view);
        tapNode(scene->consentMenu->getChildByTag(7));
        EXPECT_EQ(hostCalls(),
                  (std::vector<std::string>{"showWebViewJNI " + c.terms, "showWebViewJNI " + c.privacy}));
        EXPECT_FALSE(checked(scene, 1));
        engine::Director::shared().reset();
    }
}

TEST_F(PrivacyPopupSceneTest, EachRowTextIsDrawnInsideItsTouchArea) {
    for (int korean : {0, 1}) {
        SCOPED_TRACE(korean);
        engine::Settings::shared().setIntegerForKey("is_korean", korean);
        PrivacyPopupScene* scene = enter();
        // The row texts are the popup's labels that start at x 126, row 1 above row 2.
        std::vector<engine::Label*> texts;
        for (engine::Node* child : popup(scene)->getChildren())
            if (auto* label = dynamic_cast<engine::Label*>(child); label && label->getPositionX() == 126)
                texts.push_back(label);
        ASSERT_EQ(texts.size(), 2u);
        // The order of the children is not relied on: the larger y is row 1, so after the swap
        // texts[row - 1] belongs to the touch area with tag 1 + row.
        if (texts[0]->getPositionY() < texts[1]->getPositionY())
            std::swap(texts[0], texts[1]);
        for (int row = 1; row <= 2; ++row) {
            SCOPED_TRACE(texts[row - 1]->getString());
            const engine::Rect area = test::worldBox(scene->consentMenu->getChildByTag(1 + row));
            const test::DrawnBox drawn = test::drawnBox(texts[row - 1]);
            ASSERT_FALSE(drawn.empty);
            EXPECT_TRUE(drawn.inside(area)) << "text drawn over x " << drawn.left << ".." << drawn.right
                                            << ", touch area x " << area.getMinX() << ".." << area.getMaxX();
        }
        engine::Director::shared().reset();
    }
}

// With the parental gate (as shipped) a policy page opens only once a grown-up has passed it; closed, the
// consent scene stays as it was.
TEST_F(PrivacyPopupSceneTest, APolicyPageWaitsForTheParentalGate) {
    gateOn();
    engine::Settings::shared().setIntegerForKey("is_korean", 0);
    PrivacyPopupScene* scene = enter();
    clearTrace();
    tapNode(scene->consentMenu->getChildByTag(6));
    ParentalGate* gate = ParentalGate::findShown(root());
    ASSERT_NE(gate, nullptr);
    EXPECT_TRUE(hostCalls().empty());
    // The refused page is the terms (tag 6), the allowed one below is the privacy policy (tag 7).
    // The final comparison holds just the privacy page, which shows that the refused request was
    // dropped and not opened by the later pass.
    gate->answer(false);
    EXPECT_TRUE(hostCalls().empty());
    EXPECT_FALSE(checked(scene, 1));
    step(30);
    tapNode(scene->consentMenu->getChildByTag(7));
    gate = ParentalGate::findShown(root());
    ASSERT_NE(gate, nullptr);
    gate->answer(true);
    EXPECT_EQ(hostCalls(), std::vector<std::string>{"showWebViewJNI http://policy.test/policy/en/privacy/"});
}

} // namespace
} // namespace menutest
