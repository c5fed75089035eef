/*
 * Checks the cross-promotion popup and the event popup from outside, through their node trees, the
 * trace and log, and the values they leave in Settings. A test fills a Util list, puts a picture
 * file into the temp directory where one is needed, and adds the popup to the running scene. Nodes
 * are found by tag: 1 is the picture under blockLayer, 10 the action button and 100 the close
 * button under buttonMenu. Util, Settings, the host, the director and the texture cache outlive a
 * popup, so tests that loop over cases reset what they changed or use fresh file names.
 */
#include "MenuFixture.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/assets/TextureCache.hpp"
#include "engine/scene/Label.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/MenuItem.hpp"
#include "engine/scene/Sprite.hpp"
#include "menu/AdAppPopup.hpp"
#include "menu/EventAppPopup.hpp"
#include "support/Files.hpp"
#include "support/PictureBytes.hpp"
#include "support/Pictures.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

namespace menutest {
namespace {

class PopupsTest : public MenuTest {
protected:
    // The base set-up comes first because it brings up the headless engine that the scene needs.
    // The times are chosen to be recognisable later: 1000 is the server time from which rests are
    // counted, and 7 is the value expected under popup_setting_time.
    void SetUp() override {
        MenuTest::SetUp();
        scene_ = engine::Scene::create();
        runScene(scene_);
        Util::shared()->serverTime = 1000;
        Util::shared()->popupSettingTime = 7;
    }
    // Hands the popup back with its own type, so a test can create, show and inspect it in one
    // expression. Tests use the pointer only until the popup leaves the scene.
    template <typename T> T* show(T* popup) {
        scene_->addChild(popup, 180);
        return popup;
    }
    // Looks at direct children only and takes the first label, so a label nested deeper gives
    // nullptr. The node itself must exist.
    static engine::Label* labelUnder(engine::Node* node) {
        for (engine::Node* child : node->getChildren())
            if (auto* label = dynamic_cast<engine::Label*>(child))
                return label;
        return nullptr;
    }
    // Records are appended, so the order of calls is the order of rotation. The package is unique
    // per record and is what tests compare; the picture name is the same for all of them.
    static void addApp(const std::string& package, const std::string& caption = "Caption") {
        Util::shared()->popupInfos.push_back(
            PopupInfo{0, package, package, caption, "http://h/", "app_1.png", 7});
    }
    // Puts a sample picture where the popup looks for an already downloaded one, so no HTTP
    // request is needed. Overwriting matters for tests that cache the same name in a loop: without
    // it copy_file fails on the second round.
    void cachePicture(const std::string& name, const std::string& sample) {
        std::filesystem::copy_file(std::string(HABIT_ASSETS_DIR) + "/sample-service/pictures/" + sample,
                                   tempDir() + name, std::filesystem::copy_options::overwrite_existing);
    }
    // Starts with no children, so a child count of 0 after a tap means that the popup has removed
    // itself.
    engine::Scene* scene_ = nullptr;
};

TEST_F(PopupsTest, CrossPromotionRotatesThroughTheRecords) {
    for (const char* p : {"p0", "p1", "p2"})
        addApp(p);
    std::vector<std::string> shown;
    // Four popups for three records: indexes 0, 1 and 2 are used up, and the fourth has to wrap
    // round to p0.
    for (int i = 0; i < 4; ++i) {
        auto* popup = show(AdAppPopup::create(*AdAppPopup::takeNextRecord()));
        shown.push_back(popup->storePackage);
        popup->removeFromParent();
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"p0", "p1", "p2", "p0"}));
    // These are the server time and the popup setting time from SetUp, stored in the course of
    // showing a promotion.
    EXPECT_FLOAT_EQ(engine::Settings::shared().getFloatForKey("interval_popup_time", 0), 1000);
    EXPECT_FLOAT_EQ(engine::Settings::shared().getFloatForKey("popup_setting_time", 0), 7);

    // A stored index beyond the records (a later answer with fewer of them) starts over at the first.
    engine::Settings::shared().setIntegerForKey("popup_index", 5);
    EXPECT_EQ(show(AdAppPopup::create(*AdAppPopup::takeNextRecord()))->storePackage, "p0");
    // Index 5 was replaced by 0 for this popup, and 1 is stored for the next. The default of -1
    // keeps a missing key from passing as an index.
    EXPECT_EQ(engine::Settings::shared().getIntegerForKey("popup_index", -1), 1);
}

TEST_F(PopupsTest, CrossPromotionLayoutAndItsMissingPicture) {
    addApp("p0", "A caption that is far too long to fit into the promotion picture at thirty-two points");
    cachePicture("app_1.png", "app_1.png");
    auto* popup = show(AdAppPopup::create(*AdAppPopup::takeNextRecord()));
    engine::Node* picture = popup->blockLayer->getChildByTag(1);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getContentSize(), engine::Size(700, 450));
    // The picture pops in: it starts at 0.3 and has to reach full size within 30 frames, half a
    // second at 60 frames per second.
    EXPECT_FLOAT_EQ(picture->getScale(), 0.3f);
    step(30);
    EXPECT_FLOAT_EQ(picture->getScale(), 1.0f);
    engine::Label* caption = labelUnder(picture);
    ASSERT_NE(caption, nullptr);
    // The content size is the label's width before scaling, so it is multiplied by the scale to
    // get the width as drawn. The limit of 664 is 36 less than the picture's 700.
    EXPECT_NEAR(caption->getContentSize().width * caption->getScale(), 664, 0.01);
    // In the picture's own coordinates: 350 is half of its width, and 396 is measured up from its
    // bottom edge.
    EXPECT_EQ(caption->getPosition(), engine::Vec2(350, 396));
    popup->removeFromParent();

    // No cached file: a stand-in, one log line, and the buttons still work.
    std::filesystem::remove(tempDir() + "app_1.png");
    // Clears what the first popup logged, so the count below belongs to the second one alone.
    clearTrace();
    popup = show(AdAppPopup::create(*AdAppPopup::takeNextRecord()));
    EXPECT_EQ(countLog("IMAGE IS NOT CONSIST"), 1);
    // tapNode works out the tap point from where the button is at that moment, so the pop-in is
    // given time to end first.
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
    // Only these two answers are fixed here. Everything else comes from DesktopHost, including the
    // store call that the test counts in the trace.
    StubHost(bool reachable, bool returns) : reachable_(reachable), returns_(returns) {}
    bool isReachable() override { return reachable_; }
    bool returnsThroughForeground() override { return returns_; }

private:
    bool reachable_, returns_;
};

TEST_F(PopupsTest, StoreButtonPausesTheLoopOnlyWhereTheHostWillBringItBack) {
    struct Case {
        const char* name;
        // A factory rather than a host, because Host::install takes ownership: each round needs a
        // new object, and the table can stay const.
        std::function<std::unique_ptr<Host>()> host;
        bool opened;
        bool paused;
    };
    // The unreachable host also claims to return through the foreground, so only its reachability
    // can explain that nothing is opened and the loop keeps running. A loop paused there would
    // have no return from a store page to wake it.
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
        auto* popup = show(AdAppPopup::create(*AdAppPopup::takeNextRecord()));
        step(30);
        tapNode(popup->buttonMenu->getChildByTag(10));
        EXPECT_EQ(scene_->getChildrenCount(), 0u); // the popup closes in every case
        EXPECT_EQ(hostCalls().size(), c.opened ? 1u : 0u);
        EXPECT_EQ(engine::Director::shared().isPaused(), c.paused);
        // The director is shared, so the pause from the phone case would otherwise still be there
        // when the unreachable case expects a running loop.
        engine::Director::shared().resume();
    }
}

TEST_F(PopupsTest, StoreButtonLabelByLanguage) {
    addApp("p0");
    struct Case {
        // An empty optional stands for a key that was never stored, which has to give the Korean
        // text just as 1 does.
        std::optional<int> isKorean;
        std::string text;
    };
    for (const Case& c :
         {Case{std::nullopt, "앱스토어 가기"}, Case{1, "앱스토어 가기"}, Case{0, "Go to Store"}}) {
        // Deleted in every round before it may be set, and both happen before the popup is
        // created, so no value is left over from an earlier case.
        engine::Settings::shared().deleteValueForKey("is_korean");
        if (c.isKorean)
            engine::Settings::shared().setIntegerForKey("is_korean", *c.isKorean);
        auto* popup = show(AdAppPopup::create(*AdAppPopup::takeNextRecord()));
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
    // One text on each side of the limit: a short label must keep scale 1 and not be stretched to
    // 124, while a long one is scaled down to exactly that width.
    for (const Case& c : {Case{"Go", false}, Case{"A very long event button text", true}}) {
        Util::shared()->eventInfos = {
            EventInfo{"k", "E", 10, "http://link", "http://h/event_1.png", c.text, 3}};
        cachePicture("event_1.png", "event_1.png");
        auto* popup = show(EventAppPopup::create(Util::shared()->eventInfos.front(), nullptr));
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

// A cached file the game cannot show (a bomb an earlier version cached, bytes of no picture) is never
// decoded: both popups show their stand-in with one log line, and still close. Pictures it can show are
// shown.
TEST_F(PopupsTest, ACachedPictureTheGameCannotShowGivesTheStandIn) {
    // Real pictures as the counterpart to the refused ones. The jpeg is stored below under a name
    // ending in .png and must still show, so the bytes decide and not the file name.
    const std::string jpeg = test::readFile(std::string(HABIT_ASSETS_DIR) + "/game5_0/dabbin/01_back.jpg");
    const std::string png =
        test::readFile(std::string(HABIT_ASSETS_DIR) + "/sample-service/pictures/app_1.png");
    struct Case {
        const char* what;
        std::string bytes;
        bool shown;
    };
    // The files are small but declare huge pictures: 24000 x 23000 at four bytes a pixel would be
    // 2,208,000,000 bytes once decoded, more than a signed 32-bit integer holds. 65535 is the
    // largest side a jpeg frame header can state.
    const Case cases[] = {
        {"24000 x 23000 RGBA png", test::zeroPng(24000, 23000, 8, test::kRgba, 2), false},
        {"30000 x 30000 1-bit png", test::zeroPng(30000, 30000, 1, test::kGrey, 2), false},
        {"65535 x 65535 progressive jpeg", test::jpegWithFrame(0xC2, 65535, 65535), false},
        {"html", "<html>old</html>", false},
        {"jpeg", jpeg, true},
        {"png", png, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (bool event : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (event ? " as an event picture" : " as a promotion picture"));
            // A name of its own for every case, as the texture cache keeps pictures by file.
            const std::string name = "case" + std::to_string(n++) + ".png";
            test::writeFile(tempDir() + name, c.bytes);
            clearTrace();
            engine::Node* picture = nullptr;
            engine::Menu* buttons = nullptr;
            // The two kinds name their file differently: an event has only the address, whose last
            // part is the cached name, while a promotion record carries the name in a field of its
            // own.
            if (event) {
                Util::shared()->eventInfos = {
                    EventInfo{"k", "E", 10, "http://link", "http://h/" + name, "Go", 3}};
                auto* popup = show(EventAppPopup::create(Util::shared()->eventInfos.front(), nullptr));
                picture = popup->blockLayer->getChildByTag(1);
                buttons = popup->buttonMenu;
            } else {
                Util::shared()->popupInfos = {PopupInfo{0, "p", "p", "Caption", "http://h/", name, 7}};
                auto* popup = show(AdAppPopup::create(*AdAppPopup::takeNextRecord()));
                picture = popup->blockLayer->getChildByTag(1);
                buttons = popup->buttonMenu;
            }
            ASSERT_NE(picture, nullptr);
            auto* sprite = dynamic_cast<engine::Sprite*>(picture);
            EXPECT_EQ(sprite && sprite->getTexture(), c.shown);
            if (!c.shown) {
                EXPECT_EQ(picture->getContentSize(), event ? engine::Size(600, 400) : engine::Size(700, 450));
                EXPECT_EQ(countLog("Texture:"), 0);
            }
            EXPECT_EQ(countLog("IMAGE IS NOT CONSIST"), c.shown ? 0 : 1);
            step(30);
            tapNode(buttons->getChildByTag(100));
            EXPECT_EQ(scene_->getChildrenCount(), 0u);
        }
    }
}

// A popup's picture is not kept by the texture cache: it goes with its popup, so a service that sends many
// events, each with a large picture, costs one picture at a time, not all of them.
TEST_F(PopupsTest, EventPicturesDoNotPileUpInTheTextureCache) {
    // The popup's own buttons are assets and stay cached from the first popup on.
    std::size_t cached = 0;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "pile" + std::to_string(i) + ".png";
        cachePicture(name, "event_1.png");
        Util::shared()->eventInfos = {EventInfo{"k", "E", 10, "http://link", "http://h/" + name, "Go", 3}};
        auto* popup = show(EventAppPopup::create(Util::shared()->eventInfos.front(), nullptr));
        auto* picture = dynamic_cast<engine::Sprite*>(popup->blockLayer->getChildByTag(1));
        ASSERT_NE(picture, nullptr);
        EXPECT_NE(picture->getTexture(), nullptr);
        step(30);
        tapNode(popup->buttonMenu->getChildByTag(100));
        // Asked only after the popup has closed, since it holds the picture while it is up. The
        // key is the full path of the cached file.
        EXPECT_EQ(engine::TextureCache::shared().getTextureForKey(tempDir() + name), nullptr);
        // Taken once the first popup is gone, which leaves the lasting assets. Two more popups
        // with new pictures must not raise this number.
        if (i == 0)
            cached = engine::TextureCache::shared().size();
    }
    EXPECT_EQ(engine::TextureCache::shared().size(), cached);
}

// The popup shows, and puts to rest, the event it was made with, whatever the list holds meanwhile.
TEST_F(PopupsTest, AnEventPopupKeepsToTheEventItWasMadeWith) {
    const EventInfo first{"a", "First", 10, "http://link/a", "http://h/missing.png", "Go", 1};
    const EventInfo second{"b", "Second", 20, "http://link/b", "http://h/missing.png", "See", 2};
    // The popup gets the second event while the first is at the front, and the list is emptied
    // afterwards. A popup that looked into the list again would find the wrong event or none.
    Util::shared()->eventInfos = {first, second};
    int closed = 0;
    auto* popup = show(EventAppPopup::create(second, [&] { ++closed; }));
    Util::shared()->eventInfos.clear();
    EXPECT_EQ(popup->eventTitle, "Second");
    EXPECT_EQ(popup->eventLink, "http://link/b");
    step(30);
    tapNode(popup->buttonMenu->getChildByTag(100));
    EXPECT_EQ(closed, 1);
    // The key joins the event's key and its last field, written with six decimals. The value is
    // the server time plus the event's third field, 1000 + 20; the first event would have given
    // 1010 under its own key.
    EXPECT_FLOAT_EQ(engine::Settings::shared().getFloatForKey("event_b_2.000000", 0), 1020);
    EXPECT_FALSE(engine::Settings::shared().hasKey("event_a_1.000000"));
}

TEST_F(PopupsTest, ClosingAnEventWithoutAnOwnerCallbackStoresNoRest) {
    Util::shared()->eventInfos = {EventInfo{"k", "E", 10, "http://link", "http://h/missing.png", "Go", 3}};
    auto* popup = show(EventAppPopup::create(Util::shared()->eventInfos.front(), nullptr));
    EXPECT_EQ(countLog("IMAGE IS NOT CONSIST"), 1);
    step(30);
    tapNode(popup->buttonMenu->getChildByTag(100));
    EXPECT_EQ(scene_->getChildrenCount(), 0u);
    EXPECT_FALSE(engine::Settings::shared().hasKey("event_k_3.000000"));

    // The same event again, now with a callback: the rest is stored as 1000 + 10, which shows that
    // the callback made the difference.
    int closed = 0;
    popup = show(EventAppPopup::create(Util::shared()->eventInfos.front(), [&] { ++closed; }));
    step(30);
    tapNode(popup->buttonMenu->getChildByTag(100));
    EXPECT_EQ(closed, 1);
    EXPECT_FLOAT_EQ(engine::Settings::shared().getFloatForKey("event_k_3.000000", 0), 1010);
}

TEST_F(PopupsTest, APictureTooLargeForTheScreenIsShrunkUntilTheWholePopupIsOnIt) {
    // The close button reaches 10 points beyond the picture's top and right edges and the action button
    // hangs 37 points below its bottom, so 1004 x 540 is the largest picture whose popup fits the screen.
    // The promotion's caption sits 396 points above the picture's bottom whatever its height, so above a
    // short picture it would leave the screen.
    struct Case {
        const char* label;
        int width, height;
        bool eventShrunk, promotionShrunk;
    };
    // The popup is centred, so an overhang counts on both sides: 1004 + 2 x 10 = 1024 and 540 + 2
    // x 37 = 614, the screen. A height of 541 is therefore one point too many. With a 100-point
    // picture the bottom is at 307 - 50 = 257 and the caption at 257 + 396 = 653, above the top
    // edge, so only the promotion shrinks.
    const Case cases[] = {
        {"fits exactly", 1004, 540, false, false},
        {"a little too wide", 1010, 400, true, true},
        {"a little too tall", 600, 541, true, true},
        {"too wide and too tall", 1100, 700, true, true},
        {"far too large", 2000, 1200, true, true},
        {"short, under the caption", 700, 100, false, true},
        {"tiny", 8, 8, false, true},
    };
    struct Box {
        float minX, minY, maxX, maxY;
    };
    // Converting through world space takes in the scale of the node and its parents. Two opposite
    // corners are enough as long as nothing is rotated, and min and max make their order
    // irrelevant.
    auto worldBox = [](const engine::Node* node) {
        const engine::Size size = node->getContentSize();
        const engine::Vec2 a = node->convertToWorldSpace(engine::Vec2(0, 0));
        const engine::Vec2 b = node->convertToWorldSpace(engine::Vec2(size.width, size.height));
        return Box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    };
    // Counts on across both outer rounds, so the event and the promotion of one case do not share
    // a file name either.
    int pictures = 0;
    for (const bool event : {true, false}) {
        for (const Case& c : cases) {
            // A name of its own each time: the texture cache knows a picture by its file.
            const std::string name = "big_" + std::to_string(++pictures) + ".png";
            SCOPED_TRACE(std::string(event ? "event: " : "promotion: ") + c.label);
            const bool shrunk = event ? c.eventShrunk : c.promotionShrunk;
            clearTrace();
            int closed = 0;
            engine::Menu* buttons = nullptr;
            engine::LayerColor* backdrop = nullptr;
            if (event) {
                Util::shared()->eventInfos = {EventInfo{"k", "E", 10, "http://link", "http://h/" + name,
                                                        "A long event button text", 3}};
                ASSERT_TRUE(test::writeSolidPng(tempDir() + name, c.width, c.height));
                auto* shown =
                    show(EventAppPopup::create(Util::shared()->eventInfos.front(), [&] { ++closed; }));
                buttons = shown->buttonMenu;
                backdrop = shown->blockLayer;
            } else {
                Util::shared()->popupInfos = {PopupInfo{
                    0, "p0", "p0",
                    "A caption that is far too long to fit into the promotion picture at thirty-two",
                    "http://h/", name, 7}};
                ASSERT_TRUE(test::writeSolidPng(tempDir() + name, c.width, c.height));
                auto* shown = show(AdAppPopup::create(*AdAppPopup::takeNextRecord()));
                buttons = shown->buttonMenu;
                backdrop = shown->blockLayer;
            }
            engine::Node* picture = backdrop->getChildByTag(1);
            ASSERT_NE(picture, nullptr);
            // Shrinking works through the scale alone; the content size stays that of the file.
            EXPECT_EQ(picture->getContentSize(), engine::Size(c.width, c.height));
            step(30); // popped in
            EXPECT_EQ(countLog("PICTURE LARGER THAN THE SCREEN"), shrunk ? 1 : 0);
            if (shrunk) {
                EXPECT_LT(picture->getScale(), 1.0f);
            } else {
                EXPECT_EQ(picture->getScale(), 1.0f) << "a picture that fits keeps its full size";
            }

            // Everything the child may need is on screen; a shrunk popup is no smaller than it must be.
            engine::Node* close = buttons->getChildByTag(100);
            engine::Node* action = buttons->getChildByTag(10);
            ASSERT_NE(close, nullptr);
            ASSERT_NE(action, nullptr);
            std::vector<const engine::Node*> parts{picture, close, action, labelUnder(action)};
            if (!event)
                parts.push_back(labelUnder(picture));
            // Starts inside out, so the first part's box replaces all four values.
            Box all{1e9f, 1e9f, -1e9f, -1e9f};
            for (const engine::Node* part : parts) {
                ASSERT_NE(part, nullptr);
                const Box box = worldBox(part);
                EXPECT_GE(box.minX, -0.01f);
                EXPECT_GE(box.minY, -0.01f);
                EXPECT_LE(box.maxX, 1024.01f);
                EXPECT_LE(box.maxY, 614.01f);
                all = Box{std::min(all.minX, box.minX), std::min(all.minY, box.minY),
                          std::max(all.maxX, box.maxX), std::max(all.maxY, box.maxY)};
            }
            if (shrunk) {
                // Takes the smallest gap between the popup and the left, bottom, right and top
                // edges. Under half a point means that it nearly touches one of them, so a larger
                // scale would not have fitted.
                EXPECT_LT(std::min({all.minX, all.minY, 1024 - all.maxX, 614 - all.maxY}), 0.5f);
            }

            // A tap on the close button closes the popup (on a tiny picture the action button covers it,
            // and closes the popup too).
            tapNode(close);
            EXPECT_EQ(scene_->getChildrenCount(), 0u);
            // The 8-point picture is left out here and below: the tap may land on the action
            // button instead, which closes the popup without being a tap on close.
            if (event && c.width > 8) {
                EXPECT_EQ(closed, 1);
            }
            if (!event && c.width > 8) {
                EXPECT_TRUE(hostCalls().empty()) << "closing opens no store page";
            }
        }
    }
}

} // namespace
} // namespace menutest
