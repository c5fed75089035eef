#include "MenuFixture.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/scene/AddOwned.hpp"
#include "engine/scene/Label.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/MenuItem.hpp"
#include "menu/AdAppPopup.hpp"
#include "menu/EventAppPopup.hpp"

#include <filesystem>
#include <functional>
#include <memory>

namespace menutest {
namespace {

class PopupsTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        scene_ = engine::Scene::create();
        runScene(scene_);
        Util::shared()->serverTime = 1000;
        Util::shared()->popupSettingTime = 7;
    }
    template <typename T> T* show(T* popup) {
        engine::addOwned(scene_, popup, 180);
        return popup;
    }
    static engine::Label* labelUnder(engine::Node* node) {
        for (engine::Node* child : node->getChildren())
            if (auto* label = dynamic_cast<engine::Label*>(child))
                return label;
        return nullptr;
    }
    static void addApp(const std::string& package, const std::string& caption = "Caption") {
        Util::shared()->popupInfos.push_back(
            PopupInfo{0, package, package, caption, "http://h/", "app_1.png", 7});
    }
    void cachePicture(const std::string& name, const std::string& sample) {
        std::filesystem::copy_file(std::string(HABIT_ASSETS_DIR) + "/sample-service/pictures/" + sample,
                                   tempDir() + name, std::filesystem::copy_options::overwrite_existing);
    }
    engine::Scene* scene_ = nullptr;
};

TEST_F(PopupsTest, CrossPromotionRotatesThroughTheRecords) {
    for (const char* p : {"p0", "p1", "p2"})
        addApp(p);
    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        auto* popup = show(new AdAppPopup());
        shown.push_back(popup->storePackage);
        popup->removeFromParent();
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"p0", "p1", "p2", "p0"}));
    EXPECT_FLOAT_EQ(engine::Settings::shared().getFloatForKey("interval_popup_time", 0), 1000);
    EXPECT_FLOAT_EQ(engine::Settings::shared().getFloatForKey("popup_setting_time", 0), 7);

    // A stored index beyond the records (a later answer with fewer of them) starts over at the first.
    engine::Settings::shared().setIntegerForKey("popup_index", 5);
    EXPECT_EQ(show(new AdAppPopup())->storePackage, "p0");
    EXPECT_EQ(engine::Settings::shared().getIntegerForKey("popup_index", -1), 1);
}

TEST_F(PopupsTest, CrossPromotionLayoutAndItsMissingPicture) {
    addApp("p0", "A caption that is far too long to fit into the promotion picture at thirty-two points");
    cachePicture("app_1.png", "app_1.png");
    auto* popup = show(new AdAppPopup());
    engine::Node* picture = popup->blockLayer->getChildByTag(1);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getContentSize(), engine::Size(700, 450));
    EXPECT_FLOAT_EQ(picture->getScale(), 0.3f);
    step(30);
    EXPECT_FLOAT_EQ(picture->getScale(), 1.0f);
    engine::Label* caption = labelUnder(picture);
    ASSERT_NE(caption, nullptr);
    EXPECT_NEAR(caption->getContentSize().width * caption->getScale(), 664, 0.01);
    EXPECT_EQ(caption->getPosition(), engine::Vec2(350, 396));
    popup->removeFromParent();

    // No cached file: a stand-in, one log line, and the buttons still work.
    std::filesystem::remove(tempDir() + "app_1.png");
    clearTrace();
    popup = show(new AdAppPopup());
    EXPECT_EQ(countLog("IMAGE IS NOT CONSIST"), 1);
    step(30);
    engine::Node* close = popup->buttonMenu->getChildByTag(100);
    ASSERT_NE(close, nullptr);
    tapNode(close);
    EXPECT_EQ(scene_->getChildrenCount(), 0u);
    EXPECT_TRUE(hostCalls().empty()); // close opens no store page
}

// A host whose pages come back through the foreground hook (as on a phone), or one that cannot be reached.
class StubHost : public DesktopHost {
public:
    StubHost(bool reachable, bool returns) : reachable_(reachable), returns_(returns) {}
    bool isReachable() override { return reachable_; }
    bool returnsThroughForeground() override { return returns_; }

private:
    bool reachable_, returns_;
};

TEST_F(PopupsTest, StoreButtonPausesTheLoopOnlyWhereTheHostWillBringItBack) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Host>()> host;
        bool opened;
        bool paused;
    };
    const Case cases[] = {
        {"desktop", [] { return std::make_unique<DesktopHost>(); }, true, false},
        {"phone", [] { return std::make_unique<StubHost>(true, true); }, true, true},
        {"unreachable", [] { return std::make_unique<StubHost>(false, true); }, false, false},
    };
    addApp("p0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host::install(c.host());
        clearTrace();
        auto* popup = show(new AdAppPopup());
        step(30);
        tapNode(popup->buttonMenu->getChildByTag(10));
        EXPECT_EQ(scene_->getChildrenCount(), 0u); // the popup closes in every case
        EXPECT_EQ(hostCalls().size(), c.opened ? 1u : 0u);
        EXPECT_EQ(engine::Director::shared().isPaused(), c.paused);
        engine::Director::shared().resume();
    }
}

TEST_F(PopupsTest, StoreButtonLabelByLanguage) {
    addApp("p0");
    struct Case {
        std::optional<int> isKorean;
        std::string text;
    };
    for (const Case& c :
         {Case{std::nullopt, "앱스토어 가기"}, Case{1, "앱스토어 가기"}, Case{0, "Go to Store"}}) {
        engine::Settings::shared().deleteValueForKey("is_korean");
        if (c.isKorean)
            engine::Settings::shared().setIntegerForKey("is_korean", *c.isKorean);
        auto* popup = show(new AdAppPopup());
        engine::Label* label = labelUnder(popup->buttonMenu->getChildByTag(10));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), c.text);
        popup->removeFromParent();
    }
}

TEST_F(PopupsTest, EventButtonLabelIsShrunkTo124) {
    struct Case {
        std::string text;
        bool shrunk;
    };
    for (const Case& c : {Case{"Go", false}, Case{"A very long event button text", true}}) {
        Util::shared()->eventInfos = {
            EventInfo{"k", "E", 10, "http://link", "http://h/event_1.png", c.text, 3}};
        cachePicture("event_1.png", "event_1.png");
        auto* popup = show(new EventAppPopup(nullptr));
        engine::Label* label = labelUnder(popup->buttonMenu->getChildByTag(10));
        ASSERT_NE(label, nullptr);
        if (c.shrunk)
            EXPECT_NEAR(label->getContentSize().width * label->getScale(), 124, 0.01);
        else
            EXPECT_EQ(label->getScale(), 1.0f);
        EXPECT_EQ(popup->blockLayer->getChildByTag(1)->getContentSize(), engine::Size(600, 400));
        popup->removeFromParent();
    }
}

TEST_F(PopupsTest, ClosingAnEventWithoutAnOwnerCallbackStoresNoRest) {
    Util::shared()->eventInfos = {EventInfo{"k", "E", 10, "http://link", "http://h/missing.png", "Go", 3}};
    auto* popup = show(new EventAppPopup(nullptr));
    EXPECT_EQ(countLog("IMAGE IS NOT CONSIST"), 1);
    step(30);
    tapNode(popup->buttonMenu->getChildByTag(100));
    EXPECT_EQ(scene_->getChildrenCount(), 0u);
    EXPECT_FALSE(engine::Settings::shared().hasKey("event_k_3.000000"));

    int closed = 0;
    popup = show(new EventAppPopup([&] { ++closed; }));
    step(30);
    tapNode(popup->buttonMenu->getChildByTag(100));
    EXPECT_EQ(closed, 1);
    EXPECT_FLOAT_EQ(engine::Settings::shared().getFloatForKey("event_k_3.000000", 0), 1010);
}

} // namespace
} // namespace menutest
