/*
 * Checks the notices of CommonPopup and the settings popup of OptionPopup through their node trees
 * and answers. SetUp() gives each test a fresh running scene, show() puts a popup into it, and
 * labels() and findTag() read texts and menu items back out. The integer setting "is_korean" picks
 * the texts, so the language tests write it before create() builds the popup. The handler's
 * answers, the sounds and the scene's child count show what a press did.
 */
#include "engine/assets/Settings.hpp"
#include "engine/scene/Label.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/MenuItem.hpp"
#include "menu/MenuFixture.hpp"
#include "ui/CommonPopup.hpp"
#include "ui/OptionPopup.hpp"
#include "ui/PopupFrame.hpp"

namespace menutest {
namespace {

// The tests add nothing but popups to scene_, so a child count of 0 means that the popup has
// removed itself.
class ServicePopupsTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        scene_ = engine::Scene::create();
        runScene(scene_);
    }
    template <typename T> T* show(T* popup) {
        popup->setAnchorPoint(engine::Vec2(0, 0));
        popup->setPosition(engine::Vec2(0, 0));
        scene_->addChild(popup, 180, 100);
        return popup;
    }
    // Every label text below `node`, depth first, with its font size.
    static void collectLabels(engine::Node* node, std::vector<std::pair<std::string, float>>& out) {
        // A label is recorded before its children, and siblings follow in getChildren() order, so
        // the expected lists fix the order of the texts too.
        if (auto* label = dynamic_cast<engine::Label*>(node))
            out.emplace_back(label->getString(), label->getTTFFontSize());
        for (engine::Node* child : node->getChildren())
            collectLabels(child, out);
    }
    static std::vector<std::pair<std::string, float>> labels(engine::Node* node) {
        std::vector<std::pair<std::string, float>> out;
        collectLabels(node, out);
        return out;
    }
    // Looks at the node itself, then at its subtrees in turn, and returns the first match or null.
    // The MenuItem check is needed because other nodes share the numbers: a CommonPopup's
    // blockLayer has tag 0, which is also the tag of a settings entry.
    static engine::Node* findTag(engine::Node* node, int tag) {
        if (node->getTag() == tag && dynamic_cast<engine::MenuItem*>(node))
            return node;
        for (engine::Node* child : node->getChildren())
            if (engine::Node* found = findTag(child, tag))
                return found;
        return nullptr;
    }
    engine::Scene* scene_ = nullptr;
};

using Labels = std::vector<std::pair<std::string, float>>;

TEST_F(ServicePopupsTest, NoticeTextsByKindAndLanguage) {
    // isKorean takes 0, 1 and 2 here, so it is not a plain yes or no: the button reads OK only in
    // the row with 2.
    struct Case {
        E_POPUP kind;
        int isKorean;
        Labels expected;
    };
    const Case cases[] = {
        {NETWORK_ERROR, 0, {{"Something went wrong.\nPlease try again.", 26}, {"확인", 23}}},
        {NETWORK_ERROR, 1, {{"네트워크 연결이 불안정해요.\n앱을 재실행해 주세요.", 26}, {"확인", 23}}},
        {MAINTENANCE, 1, {{"서비스 점검 중이에요.", 26}, {"(점검 일시 : 2021/02/03))", 22}, {"확인", 23}}},
        {MAINTENANCE,
         2,
         {{"The app is current under\nmaintenance.", 26}, {"(점검 일시 : 2021/02/03))", 22}, {"OK", 23}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.isKorean));
        engine::Settings::shared().setIntegerForKey("is_korean", c.isKorean);
        auto* popup = show(CommonPopup::create(c.kind, nullptr));
        EXPECT_TRUE(popup->isWidth1024);
        EXPECT_EQ(labels(popup), c.expected);
        ASSERT_NE(popup->blockLayer, nullptr);
        EXPECT_EQ(popup->blockLayer->getTag(), 0);
        EXPECT_EQ(popup->blockLayer->getOpacity(), 100);
        popup->removeFromParent();
    }
}

TEST_F(ServicePopupsTest, AWindowOtherThan1024WideUsesTheLargerFonts) {
    // The design size must change before create(), as the sizes are read right afterwards with no
    // frame in between. At 1024 wide the maintenance notice has 26, 22 and 23 for message, date
    // line and button; at 1280 the same three are 36, 32 and 32.
    engine::Director::shared().getView()->setDesignResolutionSize(1280, 720,
                                                                  engine::ResolutionPolicy::EXACT_FIT);
    auto* popup = show(CommonPopup::create(MAINTENANCE, nullptr));
    EXPECT_FALSE(popup->isWidth1024);
    std::vector<float> sizes;
    for (const auto& [text, size] : labels(popup))
        sizes.push_back(size);
    EXPECT_EQ(sizes, (std::vector<float>{36, 32, 32}));
}

TEST_F(ServicePopupsTest, TheConfirmButtonReportsZeroAndCloses) {
    std::vector<int> answers;
    auto* popup = show(CommonPopup::create(NETWORK_ERROR, [&](int a) { answers.push_back(a); }));
    step(30);
    tap(5, 5); // the dimmed area takes the touch and nothing happens
    step();
    EXPECT_TRUE(answers.empty());
    // The button is found by tag 100 but the handler gets 0, so the answer is not the tag.
    tapNode(findTag(popup, 100));
    EXPECT_EQ(answers, std::vector<int>{0});
    EXPECT_EQ(scene_->getChildrenCount(), 0u);
    EXPECT_EQ(playedSounds(), std::vector<std::string>{"sound/ui_base_2.mp3"});

    // Without a handler the press only closes.
    auto* silent = show(CommonPopup::create(MAINTENANCE, nullptr));
    step(30);
    tapNode(findTag(silent, 100));
    EXPECT_EQ(scene_->getChildrenCount(), 0u);
}

TEST_F(ServicePopupsTest, SettingsEntriesByLanguage) {
    struct Case {
        int isKorean;
        std::string languageIcon;
        Labels expected;
    };
    // The icon names the other language, not the current one: is_korean 1 expects the "en" picture
    // and 0 the "kr" picture.
    const Case cases[] = {
        {1, "common/img/popup/option/icon_setup_language_en.png", {{"언어", 22}, {"개인정보방침", 22}}},
        {0, "common/img/popup/option/icon_setup_language_kr.png", {{"Language", 22}, {"Privacy Policy", 22}}},
    };
    for (const Case& c : cases) {
        engine::Settings::shared().setIntegerForKey("is_korean", c.isKorean);
        auto* popup = show(OptionPopup::create(CATEGORY_THREE, [](int) {}));
        EXPECT_EQ(labels(popup), c.expected);
        engine::Node* picture = popup->dimLayer->getChildByTag(1);
        ASSERT_NE(picture, nullptr);
        bool found = false;
        for (engine::Node* child : picture->getChildren())
            if (auto* sprite = dynamic_cast<engine::Sprite*>(child))
                found = found || sprite->getImageName() == c.languageIcon;
        EXPECT_TRUE(found) << c.languageIcon;
        ASSERT_NE(findTag(popup, 0), nullptr);
        ASSERT_NE(findTag(popup, 2), nullptr);
        EXPECT_EQ(findTag(popup, 0)->getPosition(), engine::Vec2(133, 99));
        EXPECT_EQ(findTag(popup, 2)->getPosition(), engine::Vec2(535, 99));
        popup->removeFromParent();
    }
}

TEST_F(ServicePopupsTest, SettingsAnswers) {
    std::vector<int> answers;
    // No child count can be -1, so a handler that never ran would not pass for one that saw an
    // empty scene.
    int childrenDuringAnswer = -1;
    auto* popup = show(OptionPopup::create(CATEGORY_THREE, [&](int a) {
        answers.push_back(a);
        childrenDuringAnswer = static_cast<int>(scene_->getChildrenCount());
    }));
    // Entry 2 leaves the popup open, so it can be pressed again and answers each time; entry 0
    // below answers once and closes.
    tapNode(findTag(popup, 2));
    tapNode(findTag(popup, 2));
    EXPECT_EQ(answers, (std::vector<int>{2, 2}));
    EXPECT_EQ(scene_->getChildrenCount(), 1u);

    tapNode(findTag(popup, 0));
    EXPECT_EQ(answers, (std::vector<int>{2, 2, 0}));
    EXPECT_EQ(childrenDuringAnswer, 1); // the popup removes itself right after the answer
    EXPECT_EQ(scene_->getChildrenCount(), 0u);

    advance(kQuietAfterClose); // touches reach nothing for a moment after a popup closed
    // Drops the sounds of the three presses above, so the last check sees only the closing press.
    clearTrace();
    answers.clear();
    auto* second = show(OptionPopup::create(CATEGORY_THREE, [&](int a) { answers.push_back(a); }));
    // Item 100 closes this popup without calling the handler, unlike in CommonPopup, where item
    // 100 answers 0.
    tapNode(findTag(second, 100));
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(scene_->getChildrenCount(), 0u);
    EXPECT_EQ(playedSounds(), std::vector<std::string>{"sound/ui_base_2.mp3"});
}

} // namespace
} // namespace menutest
