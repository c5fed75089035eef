/*
 * Drives the main menu headlessly against a local start-up server: a test sets the server's
 * answer, builds the scene, lets frames and HTTP responses pass, then taps nodes or presses the
 * back key. Results are read from the scene tree by tag and z order, from the trace of sounds,
 * scene changes, exits and host calls, and from the request bodies the server kept. Settings, Util
 * and the Director are process-wide, so tests that play several rounds reset the Director between
 * them and clear whatever else would carry over. The last tests swap the asset root for a
 * temporary folder to tell files read ahead from files read by the menu's own build.
 */
#include "menu/MainScene.hpp"
#include "MenuFixture.hpp"
#include "StartupServer.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/assets/SpriteFrameCache.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/MenuItem.hpp"
#include "engine/scene/Scale9Sprite.hpp"
#include "engine/scene/Skeleton.hpp"
#include "engine/scene/Sprite.hpp"
#include "menu/AdAppPopup.hpp"
#include "menu/EventAppPopup.hpp"
#include "support/Files.hpp"
#include "support/PictureBytes.hpp"
#include "ui/CommonPopup.hpp"
#include "ui/OptionPopup.hpp"
#include "ui/ParentalGate.hpp"
#include "ui/PopupFrame.hpp"
#include "ui/ToastBox.hpp"

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>

namespace menutest {
namespace {

// The table of `file` in the asset folder `root`, read as the menu reads it.
StringTable loadStringTableFrom(const std::string& root, const std::string& file) {
    // Takes the folder as an argument instead of using the current asset root, so the expected
    // tables can come from the shipped assets while the menu under test reads a temporary folder.
    const std::string bytes = test::readFile(root + "/" + file);
    return parseStringTable(bytes.data(), bytes.size());
}

// Fixture that pairs the menu with a start-up server whose default answer brings up the header and
// no popup. A test that wants another answer must set it before the scene is created, because
// building the scene starts the exchange.
class MainSceneTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        server_.emplace();
        server_->setAnswer(kHeaderOnlyAnswer);
        AppConfig::shared().serviceBaseUrl = server_->base();
    }
    // Reverse order of SetUp: the base class takes the game down while the server still exists,
    // and the server is destroyed last.
    void TearDown() override {
        MenuTest::TearDown();
        server_.reset();
    }
    // Builds the main menu and lets the start-up exchange finish.
    MainScene* enter(int frames = 10) {
        // The frame count decides how far the start-up exchange gets. The default of 10 is used
        // where the header or a popup is needed; tests that look at the board, the music or the
        // logs pass 2. The returned layer belongs to the running scene and must not be used after
        // a Director reset.
        runScene(MainScene::createScene());
        run(frames);
        return layer<MainScene>();
    }
    // Finds a header button by tag: 0 is more apps, 1 the video channel, 3 the settings. The
    // result is null while the header has not been built, which the start-up tests use as their
    // sign that no header came up.
    static engine::MenuItem* item(MainScene* scene, int tag) {
        return dynamic_cast<engine::MenuItem*>(scene->mainMenu->getChildByTag(tag));
    }
    // Depth-first search that tests the node itself before its children. The cast matters because
    // tags are shared between kinds of node: 100 is the tag of the settings popup and also of the
    // closing button inside an event popup. The starting node must not be null; a tag that is not
    // found gives null.
    static engine::Node* popupButton(engine::Node* popup, int tag) {
        if (popup->getTag() == tag && dynamic_cast<engine::MenuItem*>(popup))
            return popup;
        for (engine::Node* child : popup->getChildren())
            if (engine::Node* found = popupButton(child, tag))
                return found;
        return nullptr;
    }
    // Works on message boxes only and gives null for another kind of node or a box without a
    // panel. The search ends at the panel's first menu, even if that menu has no child with the
    // index. In the yes/no questions 0 is "no" and 1 is "yes"; the update box is answered with 0.
    static engine::MenuItemImage* boxButton(engine::Node* box, int index) {
        auto* toast = dynamic_cast<ToastBox*>(box);
        if (!toast || !toast->getPanel())
            return nullptr;
        for (engine::Node* child : toast->getPanel()->getChildren())
            if (auto* menu = dynamic_cast<engine::Menu*>(child))
                return dynamic_cast<engine::MenuItemImage*>(menu->getChildByTag(index));
        return nullptr;
    }
    // Optional so that SetUp can start a fresh server for each test and TearDown can choose the
    // moment it goes.
    std::optional<StartupServer> server_;
};

// Pins the positions, z orders and names that the rest of the menu's behaviour and the taps in
// this suite rely on, such as the start bar at (511, 91), which later tests tap by coordinates.
TEST_F(MainSceneTest, TreeOfTheMenu) {
    MainScene* scene = enter();
    ASSERT_NE(scene, nullptr);
    engine::Node* bg = scene->contentLayer->getChildByName("bg");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->getPosition(), engine::Vec2(0, 0));
    EXPECT_EQ(bg->getAnchorPoint(), engine::Vec2(0, 0));

    engine::Skeleton* character = nullptr;
    for (engine::Node* child : bg->getChildren())
        if (auto* s = dynamic_cast<engine::Skeleton*>(child))
            character = s;
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(character->getPosition(), engine::Vec2(567, 184));
    EXPECT_EQ(character->getCurrentAnimationName(1), "1");

    EXPECT_EQ(scene->mainMenu->getLocalZOrder(), 3);
    // The start bar is recognised by its z order of 10 among the menu's children, so another item
    // given the same order would be mistaken for it.
    engine::MenuItem* startBar = nullptr;
    for (engine::Node* child : scene->mainMenu->getChildren())
        if (child->getLocalZOrder() == 10)
            startBar = dynamic_cast<engine::MenuItem*>(child);
    ASSERT_NE(startBar, nullptr);
    EXPECT_EQ(startBar->getPosition(), engine::Vec2(511, 91));

    int plates = 0;
    for (engine::Node* child : scene->getChildren())
        if (auto* sprite = dynamic_cast<engine::Sprite*>(child);
            sprite && sprite->getImageName() == "image/main/button_ad.png") {
            ++plates;
            EXPECT_EQ(sprite->getPosition(), engine::Vec2(145, 545));
            EXPECT_EQ(sprite->getLocalZOrder(), 2);
        }
    EXPECT_EQ(plates, 2); // the core's plate and the header's copy
    EXPECT_EQ(Util::shared()->gameKind, 5);
    EXPECT_EQ(Util::shared()->habitType, 1);
    EXPECT_FALSE(scene->isFirstEntry);
}

// Plays one round per language. The setting is written before the scene is built, because the
// board's picture is chosen during the build.
TEST_F(MainSceneTest, TheTitleBoardIsInTheLanguageOfPlay) {
    for (const auto& [isKorean, picture] :
         {std::pair{1, "main/brush_back.jpg"}, std::pair{0, "main/brush_back_en.jpg"}}) {
        SCOPED_TRACE(picture);
        engine::Settings::shared().setIntegerForKey("is_korean", isKorean);
        MainScene* scene = enter(2);
        auto* bg = dynamic_cast<engine::Sprite*>(scene->contentLayer->getChildByName("bg"));
        ASSERT_NE(bg, nullptr);
        EXPECT_EQ(bg->getImageName(), picture);
        // The shared name stays the Korean board's in both rounds; only the sprite on screen gets
        // the translated picture. Code that reads backgroundImage therefore must not take it for
        // the picture shown.
        EXPECT_EQ(Util::shared()->backgroundImage, "main/brush_back.jpg");
        engine::Director::shared().reset();
    }
}

// With sound off the list shrinks to the music alone, and with sound on the narration follows it
// in the language of the setting. The exact comparison also catches a sound played twice or in
// another order.
TEST_F(MainSceneTest, MenuMusicPlaysWhateverTheSwitchSaysNarrationOnlyWithSound) {
    struct Case {
        bool sound;
        int isKorean;
        std::vector<std::string> sounds;
    };
    const Case cases[] = {
        {true, 1, {"back.mp3", "title.mp3"}},
        {true, 0, {"back.mp3", "title_en.mp3"}},
        {false, 1, {"back.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sound) + "/" + std::to_string(c.isKorean));
        clearTrace();
        Util::shared()->isBackSound = c.sound;
        engine::Settings::shared().setIntegerForKey("is_korean", c.isKorean);
        enter(2);
        EXPECT_EQ(playedSounds(), c.sounds);
        // The music comes first in all three cases, so the front event of the trace is the one
        // that has to loop.
        const std::string music = traceEvents("sound").front();
        EXPECT_EQ(field(music, "loop"), "true");
        engine::Director::shared().reset();
    }
}

// Both taps land before the fade to the game is over, while the menu can still be touched. A
// second scene event would mean that the start bar had accepted the repeat.
TEST_F(MainSceneTest, ADoublePressOnTheStartBarStartsTheGameOnce) {
    MainScene* scene = enter();
    clearTrace();
    tap(511, 91);
    tap(511, 91);
    step(2);
    const auto scenes = traceEvents("scene");
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(field(scenes[0], "to"), "GameHabitCharacter");
    EXPECT_EQ(field(scenes[0], "transition"), "fade");
    // The trace prints numbers with six decimals, so the expected text is built with
    // std::to_string, which turns 1.0 into "1.000000".
    EXPECT_EQ(field(scenes[0], "duration"), std::to_string(1.0));
    const auto sounds = playedSounds();
    // The press sound has to come first. What follows is left open, since the length of the list
    // is checked only from below.
    ASSERT_GE(sounds.size(), 2u);
    EXPECT_EQ(sounds[0], "sound/ui_base_4.mp3");
    (void)scene;
}

// Runs the decision taken at start-up through its outcomes. No connection, a failed request and an
// unreadable answer all end in the notice with tag 190; a readable answer leads to maintenance,
// the update box or the plain header. The maintenance case also carries version code 99, so it
// fulfils the update condition too and proves that maintenance is decided first.
TEST_F(MainSceneTest, StartupDecisions) {
    struct Case {
        const char* name;
        bool online;
        int status;
        const char* answer;
        // The value -2 stands for the maintenance popup, which is recognised by its popupKind and
        // not by a tag.
        int expectTag; // the popup that must be on screen (-1: none but the header)
        int expectZ;
        bool requestSent;
    };
    const Case cases[] = {
        {"no connectivity", false, 200, kHeaderOnlyAnswer, 190, 190, false},
        {"http error", true, 500, kHeaderOnlyAnswer, 190, 190, true},
        // An error page with status 200 is no answer: the network notice, not the maintenance one.
        {"error page", true, 200, "<html><body><h1>502 Bad Gateway</h1></body></html>", 190, 190, true},
        {"maintenance before update", true, 200, R"({"status_info": {"active": 0, "version_code": 99}})", -2,
         180, true},
        {"update due", true, 200, R"({"status_info": {"active": 1, "version_code": 2}})", 102, 180, true},
        {"same version", true, 200, R"({"status_info": {"active": 1, "version_code": 1}})", -1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearTrace();
        DesktopHost::Options options;
        options.wifi = c.online;
        options.network = c.online;
        installHost(options);
        server_->setAnswer(c.answer, c.status);
        // The scene is built here without enter, because the loading layer has to be seen after
        // the build and before the first frame lets the answer arrive.
        engine::Scene* built = MainScene::createScene();
        auto* scene = dynamic_cast<MainScene*>(built->getChildren().front());
        ASSERT_NE(scene, nullptr);
        // While the exchange runs the loading layer blocks the menu.
        engine::Node* loading = scene->getChildByTag(2);
        // Offline no exchange is started, so there is nothing to wait for and no loading layer may
        // appear.
        EXPECT_EQ(loading != nullptr, c.online);
        if (loading) {
            EXPECT_EQ(loading->getLocalZOrder(), 185);
        }
        runScene(built);
        run(10);
        // The loading layer has to go whatever the outcome; if it stayed after a failed request,
        // it would go on blocking the menu.
        EXPECT_EQ(scene->getChildByTag(2), nullptr);
        EXPECT_EQ(!traceEvents("http").empty(), c.requestSent);
        CommonPopup* maintenance = nullptr;
        for (engine::Node* child : scene->getChildren())
            if (auto* popup = dynamic_cast<CommonPopup*>(child); popup && popup->popupKind == MAINTENANCE)
                maintenance = popup;
        if (c.expectTag == -2) {
            ASSERT_NE(maintenance, nullptr);
            EXPECT_EQ(maintenance->getLocalZOrder(), 180);
            EXPECT_EQ(scene->getChildByTag(102), nullptr);
            EXPECT_EQ(item(scene, 3), nullptr); // no header
        } else if (c.expectTag >= 0) {
            // The popup takes the place of the header: with the notice or the update box up, the
            // settings button must not exist.
            engine::Node* popup = scene->getChildByTag(c.expectTag);
            ASSERT_NE(popup, nullptr);
            EXPECT_EQ(popup->getLocalZOrder(), c.expectZ);
            EXPECT_EQ(item(scene, 3), nullptr);
        } else {
            EXPECT_EQ(maintenance, nullptr);
            EXPECT_EQ(scene->getChildByTag(190), nullptr);
            EXPECT_EQ(scene->getChildByTag(102), nullptr);
            EXPECT_NE(item(scene, 3), nullptr);
        }
        engine::Director::shared().reset();
    }
}

// Two separate starts in one test: first the offline notice, whose button ends the app without a
// host call being needed, then the update box, whose button asks the host for the update and ends
// the app as well.
TEST_F(MainSceneTest, TheNoticeAndTheUpdateBoxEndTheApp) {
    installHost(DesktopHost::Options{false, false});
    MainScene* scene = enter(3);
    step(30);
    tapNode(popupButton(scene->getChildByTag(190), 100));
    EXPECT_EQ(exits(), 1);
    EXPECT_EQ(field(traceEvents("exit").front(), "status"), std::to_string(0.0));
    engine::Director::shared().reset();

    // The first half left an exit request and an exit event behind. Both are cleared and the
    // default host is installed again, so that the count of one exit at the end belongs to the
    // update box alone.
    engine::clearExitRequest();
    clearTrace();
    installHost({});
    server_->setAnswer(R"({"status_info": {"active": 1, "version_code": 2}})");
    scene = enter();
    step(30);
    engine::Node* box = scene->getChildByTag(102);
    ASSERT_NE(box, nullptr);
    tapNode(boxButton(box, 0));
    // A host call is recorded as its name, a space and its argument; this call has an empty
    // argument, which leaves the trailing space.
    EXPECT_EQ(hostCalls(), std::vector<std::string>{"forceUpdateAppJNI "});
    EXPECT_EQ(exits(), 1);
}

TEST_F(MainSceneTest, HeaderPicturesAreScaledToTheirWidth) {
    // more_apps.png is 100 wide (shown 112 wide); the video button gets a 600-wide picture (shown 105 wide).
    server_->servePictureAs("youtube.png", "event_1.png");
    engine::Settings::shared().setIntegerForKey("is_korean", 0);
    MainScene* scene = enter();
    engine::MenuItem* more = item(scene, 0);
    engine::MenuItem* video = item(scene, 1);
    ASSERT_NE(more, nullptr);
    ASSERT_NE(video, nullptr);
    // The width on screen is the content width times the scale. For the 100-wide picture that
    // needs a scale of 1.12 to reach 112, and for the 600-wide one 0.175 to reach 105, so both
    // enlarging and shrinking are covered.
    EXPECT_FLOAT_EQ(more->getContentSize().width * more->getScale(), 112);
    EXPECT_FLOAT_EQ(video->getContentSize().width * video->getScale(), 105);
    EXPECT_EQ(more->getPosition(), engine::Vec2(102, 595));
    EXPECT_EQ(item(scene, 3)->getPosition(), engine::Vec2(967, 605));
    EXPECT_EQ(item(scene, 3)->getScale(), 1.0f);
    // Exactly one display report is expected for the whole header. The comparison covers the full
    // body, so the names, the order and the values of its fields are all fixed, including the
    // language taken from the setting written above.
    EXPECT_EQ(server_->bodies("/rpc/mobile/advertise/show"),
              std::vector<std::string>{"banner=0&country=english&home=1&list=0&os=android&package=" +
                                       Util::shared()->getPackageID() +
                                       "&popup=0&popup_package=com.example.more&language=english"});

    tapNode(more);
    run(2);
    tapNode(video);
    EXPECT_EQ(hostCalls(), (std::vector<std::string>{"moveAppStoreJNI com.example.more",
                                                     "moveYoutubeJni " + server_->base() + "/pages/video"}));
    // Both buttons have been tapped by now, yet there is one click report: the more apps button
    // sends it and the video button does not.
    EXPECT_EQ(server_->bodies("/rpc/mobile/advertise/click").size(), 1u);
}

// The video picture's address leads below a.png as if that were a folder, so no picture comes
// back. The failure has to stay with that one button: the scale remains 1 instead of being worked
// out from a width of zero, and the other button is still scaled to 112.
TEST_F(MainSceneTest, AMissingHeaderPictureLeavesAnEmptyUnscaledButton) {
    server_->setAnswer(R"({"status_info": {"active": 1, "version_code": 1},
        "youtube_info": {"link": "L", "img": "{base}/pictures/a.png/oops"},
        "more_info": {"package": "m", "icon": "{base}/pictures/more_apps.png"}})");
    MainScene* scene = enter();
    engine::MenuItem* video = item(scene, 1);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->getContentSize().width, 0);
    EXPECT_EQ(video->getScale(), 1.0f);
    EXPECT_GE(countLog("IMAGE IS NOT CONSIST"), 1);
    EXPECT_FLOAT_EQ(item(scene, 0)->getContentSize().width * item(scene, 0)->getScale(), 112);
}

// A header picture the game cannot show is never decoded, neither fresh from the server nor left in the cache
// by an earlier version: its button stays empty and unscaled, the other one is shown.
TEST_F(MainSceneTest, AHeaderPictureBeyondTheBudgetLeavesAnEmptyButton) {
    // 24000 x 23000 is 552,000,000 pixels; at four bytes per RGBA pixel that would take
    // 2,208,000,000 bytes once decoded, more than a signed 32-bit integer can hold.
    const std::string bomb = test::zeroPng(24000, 23000, 8, test::kRgba, 2);
    for (bool cachedBefore : {false, true}) {
        SCOPED_TRACE(cachedBefore ? "cached by an earlier version" : "sent by the server");
        // The second round puts the same bytes where the menu keeps its downloaded pictures, so
        // the refusal is also tested on a file that never passed the download check.
        if (cachedBefore)
            test::writeFile(tempDir() + "youtube.png", bomb);
        server_->servePictureBytes("youtube.png", bomb);
        clearTrace();
        MainScene* scene = enter();
        engine::MenuItem* video = item(scene, 1);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->getContentSize().width, 0);
        EXPECT_EQ(video->getScale(), 1.0f);
        // A refusal inside the texture code would leave a "Texture:" message, so a count of zero
        // shows that the picture was turned away before it got there.
        EXPECT_EQ(countLog("Texture:"), 0);
        EXPECT_FLOAT_EQ(item(scene, 0)->getContentSize().width * item(scene, 0)->getScale(), 112);
    }
}

TEST_F(MainSceneTest, BackKeyClosesPopupsInItsOrderThenAsks) {
    MainScene* scene = enter();
    // Plain nodes stand in for the popups, since the back key goes by tag alone. They are added in
    // another order than the one expected below, which separates the key's own priority from the
    // order of the children.
    for (int tag : {104, 102, 100, 103, 105}) {
        engine::Node* marker = engine::Node::create();
        scene->addChild(marker, 180, tag);
    }
    std::vector<int> removed;
    for (int i = 0; i < 4; ++i) {
        std::vector<int> before;
        for (int tag : {103, 100, 102, 104})
            if (scene->getChildByTag(tag))
                before.push_back(tag);
        backKey();
        for (int tag : before)
            if (!scene->getChildByTag(tag))
                removed.push_back(tag);
    }
    EXPECT_EQ(removed, (std::vector<int>{103, 100, 102, 104}));
    EXPECT_NE(scene->getChildByTag(105), nullptr); // the event popup is not closed by the back key
    // With the four tags gone the key has nothing left to close, so this press opens the exit
    // question. It reuses tag 104, which is why a further press would close it again.
    backKey();
    engine::Node* exitBox = scene->getChildByTag(104);
    ASSERT_NE(exitBox, nullptr);
    EXPECT_EQ(exitBox->getName(), "toast");
    EXPECT_EQ(exitBox->getLocalZOrder(), 100);
}

// Follows the exit question through its ways of ending: closed by the back key, answered with "no"
// and answered with "yes". Only the last may end the app.
TEST_F(MainSceneTest, SettingsThenExitBoxThenBackKeys) {
    MainScene* scene = enter();
    backKey();
    // The callback is called directly, without a touch, while the exit question is already up.
    // That puts both popups on screen at once, and the next back key has to take the settings
    // before the question.
    scene->callbackHeaderButtons(item(scene, 3));
    ASSERT_NE(scene->getChildByTag(100), nullptr);
    EXPECT_EQ(scene->getChildByTag(100)->getLocalZOrder(), 180);
    backKey();
    EXPECT_EQ(scene->getChildByTag(100), nullptr);
    EXPECT_NE(scene->getChildByTag(104), nullptr);
    backKey();
    EXPECT_EQ(scene->getChildByTag(104), nullptr);
    // The shared pointer has to be cleared together with the box; otherwise it would go on
    // pointing at a box that has left the tree.
    EXPECT_EQ(Util::shared()->openMessageBox, nullptr);
    backKey();
    engine::Node* box = scene->getChildByTag(104);
    ASSERT_NE(box, nullptr);
    step(30);
    tapNode(boxButton(box, 0)); // "no" only closes
    EXPECT_EQ(scene->getChildByTag(104), nullptr);
    EXPECT_EQ(exits(), 0);
    backKey();
    step(30);
    tapNode(boxButton(scene->getChildByTag(104), 1)); // "yes" ends the app
    EXPECT_EQ(exits(), 1);
}

TEST_F(MainSceneTest, LanguageSwitchRepeatsTheExchangeInTheNewLanguage) {
    MainScene* scene = enter();
    // The size of the header is noted before the switch. The second exchange builds the header
    // again, and an equal count afterwards shows that the old buttons were replaced and not
    // doubled.
    const std::size_t headerItems = scene->mainMenu->getChildrenCount();
    scene->callbackHeaderButtons(item(scene, 3));
    auto* options = dynamic_cast<OptionPopup*>(scene->getChildByTag(100));
    ASSERT_NE(options, nullptr);
    // Choosing the language does not switch at once: the settings popup gives way to a yes/no
    // question, and the setting changes when that is answered with "yes".
    tapNode(popupButton(options, 0));
    engine::Node* question = scene->getChildByTag(102);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->getLocalZOrder(), 190);
    EXPECT_EQ(scene->getChildByTag(100), nullptr);
    step(30);
    tapNode(boxButton(question, 1));
    EXPECT_EQ(engine::Settings::shared().getIntegerForKey("is_korean", -1), 1);
    // The black screen and the second exchange need far more than the few frames of a normal
    // start, hence the wait in seconds. Two init requests are then on record: the one from
    // entering the menu and the one from the switch.
    runSeconds(2.5);
    const auto inits = server_->bodies("/rpc/mobile/other/main/init/v2");
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_NE(inits[1].find("language=korean"), std::string::npos);
    EXPECT_EQ(scene->mainMenu->getChildrenCount(), headerItems);

    // The privacy entry opens the page of the current language.
    scene->callbackHeaderButtons(item(scene, 3));
    tapNode(popupButton(scene->getChildByTag(100), 2));
    EXPECT_EQ(hostCalls().back(), "showWebViewJNI http://policy.test/policy/kr/privacy/");
}

// Walks the whole queue of a full answer. Closing an event removes it from the shared list and
// shows the next one; when the list is empty the promotion appears, and going to its store closes
// it.
TEST_F(MainSceneTest, EventsOneAfterAnotherThenTheCrossPromotion) {
    server_->setAnswer(kFullAnswer);
    MainScene* scene = enter();
    auto* first = dynamic_cast<EventAppPopup*>(scene->getChildByTag(105));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getLocalZOrder(), 180);
    EXPECT_EQ(first->eventTitle, "Sticker event");
    step(30);
    tapNode(popupButton(first, 100));
    run(2);
    // The key ends in a number printed with six decimals, so a change of that format would lose
    // the moments already stored. The value is a float: at this size neighbouring floats lie
    // 131,072 apart, so the comparison is coarse, but the added 86,400,000 is still some 659 such
    // steps and cannot be missed.
    EXPECT_FLOAT_EQ(engine::Settings::shared().getFloatForKey("event_1_101.000000", 0),
                    1767225600000.0f + 86400000.0f);
    auto* second = dynamic_cast<EventAppPopup*>(scene->getChildByTag(105));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->eventTitle, "New friend");
    step(30);
    tapNode(popupButton(second, 100));
    run(2);
    EXPECT_TRUE(Util::shared()->eventInfos.empty());
    auto* ad = dynamic_cast<AdAppPopup*>(scene->getChildByTag(103));
    ASSERT_NE(ad, nullptr);
    EXPECT_EQ(ad->storePackage, "com.example.wash");
    // The same path receives reports of showing and of clicking. Both events were closed without
    // being followed, so there are two reports, one for each popup shown.
    const auto eventReports = server_->bodies("/rpc/mobile/advertise/event");
    ASSERT_EQ(eventReports.size(), 2u);
    EXPECT_NE(eventReports[0].find("event_name=Sticker event&os=android"), std::string::npos);
    EXPECT_NE(eventReports[0].find("type=show"), std::string::npos);
    step(30);
    tapNode(popupButton(ad, 10));
    run(2);
    EXPECT_EQ(hostCalls().back(), "moveAppStoreJNI com.example.wash");
    EXPECT_EQ(server_->bodies("/rpc/mobile/advertise/click").size(), 1u);
    EXPECT_EQ(scene->getChildByTag(103), nullptr);
    // The desktop host opens the page beside the game, which keeps running.
    EXPECT_FALSE(engine::Director::shared().isPaused());
}

// Following an event leaves the game for a web page. The queue must stand still until the host
// says the player is back, or the next event would come up unseen behind the page.
TEST_F(MainSceneTest, FollowingAnEventWaitsForTheResumeCallback) {
    server_->setAnswer(kFullAnswer);
    MainScene* scene = enter();
    auto* popup = dynamic_cast<EventAppPopup*>(scene->getChildByTag(105));
    ASSERT_NE(popup, nullptr);
    step(30);
    tapNode(popupButton(popup, 10));
    run(2);
    EXPECT_EQ(hostCalls().back(), "moveWebView " + server_->base() + "/pages/e1");
    // The popup is gone but its event is still in the list, which moves on at the resume callback
    // and not at the tap. The moment until which the event stays hidden is stored right away.
    EXPECT_EQ(Util::shared()->eventInfos.size(), 2u);
    EXPECT_EQ(scene->getChildByTag(105), nullptr);
    EXPECT_GT(engine::Settings::shared().getFloatForKey("event_1_101.000000", 0), 0);

    Host::deliverResumeCallback();
    // The next event does not come at once: after 10 frames there is still none, and after 20 more
    // it has to be there.
    step(10);
    EXPECT_EQ(scene->getChildByTag(105), nullptr);
    run(20);
    auto* next = dynamic_cast<EventAppPopup*>(scene->getChildByTag(105));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->eventTitle, "New friend");
}

// The host's callback reaches the menu through a registered pointer, so the scene has to withdraw
// it when it is destroyed.
TEST_F(MainSceneTest, TheResumeCallbackNeverReachesAGoneScene) {
    enter();
    EXPECT_NE(MainScene::registeredScene(), nullptr);
    engine::Director::shared().replaceScene(engine::Scene::create());
    step(2);
    // The replaced scene can still be held by the autorelease pool. Draining the pool lets it be
    // destroyed here, before the registration is checked.
    engine::AutoreleasePool::shared().drain();
    EXPECT_EQ(MainScene::registeredScene(), nullptr);
    Host::deliverResumeCallback(); // must not crash
    step(30);
}

TEST_F(MainSceneTest, AnAnswerArrivingAfterTheSceneIsGoneIsIgnored) {
    // No frames are run after this, so the request is still open when the scene is replaced. Using
    // enter instead would let the answer arrive while the menu still exists.
    runScene(MainScene::createScene());
    engine::Director::shared().replaceScene(engine::Scene::create());
    step(2);
    engine::AutoreleasePool::shared().drain();
    run(5); // the start-up answer arrives now
    EXPECT_EQ(layer<MainScene>(), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// The parental gate before every way out of the menu, and the taps that must not fall through

// Every way out of the menu, with the gate as shipped and without it. With the gate, the press shows it and
// nothing leaves; closing it leaves everything as it was (a popup stays); passing it makes the host call
// of today. Without it the call goes out at the press. The click is reported at the press either way.
TEST_F(MainSceneTest, EveryWayOutOfTheMenuWaitsForTheGate) {
    // One entry for each way out, played twice by the loop below. The text {base} in a call stands
    // for the server's address and is filled in for each round.
    struct Way {
        const char* name;
        std::string call;
        // Presses the way out; holds the popup it lives on in `popup` (left empty for the header), taken
        // before the press, since passing the gate (or no gate) removes the popup.
        std::function<void(MainScene*, engine::RefPtr<engine::Node>& popup)> press;
        const char* clickReport; // the path of its click report, or null
        bool onPopup;            // on a popup of the service's answer with events (else the header's)
    };
    // Closes the events one by one until none follows, which is what makes the promotion appear.
    // When no event is left it does nothing, so the promotion's press can use it again on the
    // second attempt.
    auto closeEvents = [this](MainScene* scene) {
        while (engine::Node* event = scene->getChildByTag(105)) {
            step(30);
            tapNode(popupButton(event, 100));
            run(2);
        }
    };
    const Way ways[] = {
        {"more apps", "moveAppStoreJNI com.example.more",
         [this](MainScene* scene, engine::RefPtr<engine::Node>&) { tapNode(item(scene, 0)); },
         "/rpc/mobile/advertise/click", false},
        {"video channel", "moveYoutubeJni {base}/pages/video",
         [this](MainScene* scene, engine::RefPtr<engine::Node>&) { tapNode(item(scene, 1)); }, nullptr,
         false},
        {"privacy page", "showWebViewJNI http://policy.test/policy/kr/privacy/",
         [this](MainScene* scene, engine::RefPtr<engine::Node>&) {
             tapNode(item(scene, 3));
             step(30);
             tapNode(popupButton(scene->getChildByTag(100), 2));
         },
         nullptr, false},
        {"event page", "moveWebView {base}/pages/e1",
         [this](MainScene* scene, engine::RefPtr<engine::Node>& popup) {
             // The RefPtr keeps the popup alive after it has left the tree, so the checks below
             // can still ask for its parent.
             popup = scene->getChildByTag(105);
             step(30);
             tapNode(popupButton(popup.get(), 10));
         },
         "/rpc/mobile/advertise/event", true},
        {"promotion's store", "moveAppStoreJNI com.example.wash",
         [&](MainScene* scene, engine::RefPtr<engine::Node>& popup) {
             closeEvents(scene);
             popup = scene->getChildByTag(103);
             step(30);
             tapNode(popupButton(popup.get(), 10));
         },
         "/rpc/mobile/advertise/click", true},
    };
    for (const Way& way : ways) {
        for (const bool gate : {true, false}) {
            SCOPED_TRACE(std::string(way.name) + (gate ? ", gate on" : ", gate off"));
            engine::Settings::shared().setBoolForKey("parental_gate", gate);
            server_->setAnswer(way.onPopup ? kFullAnswer : kHeaderOnlyAnswer);
            MainScene* scene = enter();
            // A popup or gate that closes is followed by a quiet moment in which taps are
            // swallowed. Waiting it out keeps an earlier round from eating this round's press.
            advance(kQuietAfterClose);
            std::string call = way.call;
            if (const auto at = call.find("{base}"); at != std::string::npos)
                call.replace(at, 6, server_->base());
            // Counts clicks and not requests: the event path also receives the reports of showing,
            // so a body counts only if it holds type=click or click_package.
            auto clicks = [&] {
                if (!way.clickReport)
                    return std::size_t(0);
                std::size_t n = 0;
                for (const std::string& body : server_->bodies(way.clickReport))
                    n += body.find("type=click") != std::string::npos ||
                         body.find("click_package") != std::string::npos;
                return n;
            };
            clearTrace();
            const std::size_t clicksBefore = clicks(); // the service keeps those of earlier rounds
            engine::RefPtr<engine::Node> popup;
            way.press(scene, popup);
            run(2);
            const std::size_t clicksAtPress = clicks();
            if (way.clickReport) {
                EXPECT_EQ(clicksAtPress - clicksBefore, 1u) << "the click is reported at the press";
            }
            if (!gate) {
                EXPECT_EQ(ParentalGate::findShown(root()), nullptr);
                EXPECT_EQ(hostCalls(), std::vector<std::string>{call});
                EXPECT_TRUE(traceEvents("gate").empty());
            } else {
                ParentalGate* shown = ParentalGate::findShown(root());
                ASSERT_NE(shown, nullptr);
                EXPECT_EQ(shown->getLocalZOrder(), ParentalGate::kZOrder);
                EXPECT_TRUE(hostCalls().empty());
                // Closed: nothing happens, and the popup it came from is still there.
                step(30);
                tapNode(shown->closeButton());
                run(2);
                EXPECT_EQ(ParentalGate::findShown(root()), nullptr);
                EXPECT_TRUE(hostCalls().empty());
                if (popup) {
                    EXPECT_NE(popup->getParent(), nullptr) << "the popup stays when the gate is closed";
                }
                // Closing the gate must not send another report; the count stays where the press
                // left it.
                EXPECT_EQ(clicks(), clicksAtPress);
                // Passed with its keys: the call of today.
                advance(kQuietAfterClose);
                // The second press starts from the state the closed gate left behind. For an event
                // or a promotion this works because the popup is still there to be pressed again.
                way.press(scene, popup);
                run(2);
                shown = ParentalGate::findShown(root());
                ASSERT_NE(shown, nullptr);
                step(30);
                // The gate's own task says which digits to press and in what order, so the test
                // passes it whatever the task is. A short pause separates the taps.
                for (int digit : shown->task()) {
                    tapNode(shown->keyFor(digit));
                    advance(0.1);
                }
                run(2);
                // The list covers both presses of the round, so a single entry also shows that the
                // closed gate did not make its call later.
                EXPECT_EQ(hostCalls(), std::vector<std::string>{call});
                if (popup) {
                    EXPECT_EQ(popup->getParent(), nullptr) << "the popup goes once the call is made";
                }
                std::vector<std::string> ops;
                for (const std::string& line : traceEvents("gate"))
                    ops.push_back(field(line, "op") + " " + field(line, "by"));
                // Showing the gate has no "by" field, which leaves the trailing space in "show ".
                // The close came from the button and the pass from the keys.
                EXPECT_EQ(ops, (std::vector<std::string>{"show ", "close button", "show ", "pass keys"}));
            }
            engine::Director::shared().reset();
            engine::Settings::shared().clear();
        }
    }
}

// A forced update that one key could dismiss would leave the old version playable: the back key does
// nothing while the box is up, and a parental gate closed without passing brings the box back.
TEST_F(MainSceneTest, TheForcedUpdateStaysUpWhateverTheBackKeyOrTheGate) {
    for (const bool gate : {true, false}) {
        SCOPED_TRACE(gate ? "gate on" : "gate off");
        engine::Settings::shared().setBoolForKey("parental_gate", gate);
        server_->setAnswer(R"({"status_info": {"active": 1, "version_code": 2}})");
        MainScene* scene = enter();
        step(30);
        ASSERT_NE(scene->getChildByTag(102), nullptr);
        backKey();
        backKey();
        step();
        ASSERT_NE(scene->getChildByTag(102), nullptr) << "the back key dismissed the forced update";
        EXPECT_EQ(scene->getChildByTag(104), nullptr) << "no exit question over a forced update";
        if (gate) {
            tapNode(boxButton(scene->getChildByTag(102), 0));
            ASSERT_NE(ParentalGate::findShown(root()), nullptr);
            // The gate takes the place of the update box, so closing the gate has to put the box
            // back; otherwise the menu would be open to play.
            EXPECT_EQ(scene->getChildByTag(102), nullptr);
            backKey(); // closes the gate: the box comes back
            EXPECT_EQ(ParentalGate::findShown(root()), nullptr);
            EXPECT_NE(scene->getChildByTag(102), nullptr);
            EXPECT_EQ(scene->getChildByTag(104), nullptr) << "the gate's back key reached the menu";
            EXPECT_TRUE(hostCalls().empty());
            EXPECT_EQ(exits(), 0);
            step(30);
            advance(kQuietAfterClose);
            tapNode(boxButton(scene->getChildByTag(102), 0));
            // The gate is answered directly here, without its keys, since the keys are tested with
            // the ways out. From this point both rounds must end alike: one update call and one
            // exit.
            ParentalGate::findShown(root())->answer(true);
        } else {
            tapNode(boxButton(scene->getChildByTag(102), 0));
        }
        EXPECT_EQ(hostCalls(), std::vector<std::string>{"forceUpdateAppJNI "});
        EXPECT_EQ(exits(), 1);
        engine::Director::shared().reset();
        engine::Settings::shared().clear();
        // The exit request is process-wide and outlives the Director's reset, so it is cleared
        // before the next round starts.
        engine::clearExitRequest();
        clearTrace();
    }
}

// A second tap that comes quickly after a popup's button closed the popup reaches nothing: not the start
// bar beneath the event's button or the promotion's store button (taps 0.1 s apart, as a child's double
// tap); a tap after the quiet moment starts the game as ever.
TEST_F(MainSceneTest, ADoubleTapOnAPopupsButtonDoesNotFallThroughToTheStartBar) {
    for (const bool promotion : {false, true}) {
        SCOPED_TRACE(promotion ? "promotion's store" : "event's button");
        server_->setAnswer(kFullAnswer);
        MainScene* scene = enter();
        // In the event round the condition is null from the start and the loop is skipped. In the
        // promotion round it closes the events until the promotion is up.
        while (engine::Node* event = promotion ? scene->getChildByTag(105) : nullptr) {
            step(30);
            tapNode(popupButton(event, 100));
            run(2);
        }
        engine::Node* popup = scene->getChildByTag(promotion ? 103 : 105);
        ASSERT_NE(popup, nullptr);
        step(30);
        const engine::Vec2 button = centreOf(popupButton(popup, 10));
        // The test proves something only if the second tap could hit the start bar, so the
        // button's place is checked first. Moving the button more than 60 to the side fails here
        // and not by passing without meaning.
        ASSERT_LT(std::fabs(button.x - 511), 60) << "the button lies over the start bar";
        clearTrace();
        tap(button.x, button.y);
        advance(0.1);
        tap(button.x, button.y);
        // One second of frames outlasts the quiet moment. The tap on the start bar further down
        // shows that the block ends and the menu can be used again.
        run(60);
        EXPECT_EQ(hostCalls().size(), 1u);
        ASSERT_TRUE(traceEvents("scene").empty()) << "the second tap started the game";
        tap(511, 91);
        step(2);
        ASSERT_EQ(traceEvents("scene").size(), 1u);
        EXPECT_EQ(field(traceEvents("scene")[0], "to"), "GameHabitCharacter");
        engine::Director::shared().reset();
    }
}

// The black screen of a language switch lets no touch through and the back key waits for it.
TEST_F(MainSceneTest, NothingBelowReactsWhileTheLanguageSwitchRuns) {
    MainScene* scene = enter();
    // Opens the yes/no question directly, without the way through the settings popup. The trace is
    // cleared before "yes" is tapped, so the checks cover what happens during the switch.
    scene->changeLanguage();
    step(30);
    clearTrace();
    tapNode(boxButton(scene->getChildByTag(102), 1)); // "yes"
    // Puts the tap and the back key in the middle of the black screen, 0.4 s after the answer.
    advance(0.4);
    tap(511, 91);
    backKey();
    run(30);
    ASSERT_TRUE(traceEvents("scene").empty()) << "the start bar was reached under the black screen";
    EXPECT_EQ(scene->getChildByTag(104), nullptr);
    // By now the switch is over, and the same tap that was swallowed has to start the game.
    // Without this last step a menu that stayed blocked for good would pass as well.
    runSeconds(2.0);
    tap(511, 91);
    step(2);
    ASSERT_EQ(traceEvents("scene").size(), 1u);
}

// The menu's files read ahead (behind the splash) are the ones its build then uses: the sheets stay loaded,
// and the tables and the character are taken from what was read, once (here the files are gone by then).
TEST_F(MainSceneTest, WhatIsPreparedAheadIsWhatTheMenuUses) {
    const std::string assets = tempDir() + "assets/";
    for (const char* file :
         {"strings_theme.xml", "strings_theme_en.xml", "img_icon.plist", "img_icon.png", "img_box.plist",
          "img_box.png", "data_item.plist", "data_item.png", "data_item2.plist", "data_item2.png",
          "main/brush.json", "main/brush.atlas", "main/brush.png"})
        test::writeFile(assets + file, test::readFile(std::string(HABIT_ASSETS_DIR) + "/" + file));
    engine::FileUtils::shared().setAssetRoot(assets);
    // The preparation is a list of separate steps, run here one after another before any scene
    // exists.
    for (const auto& step : MainScene::preparation())
        step();
    EXPECT_EQ(countLog(""), 0);
    auto& frames = engine::SpriteFrameCache::shared();
    // The pointer itself is kept and compared later: a sheet read a second time would create new
    // frame objects, even with equal contents.
    engine::SpriteFrame* loading = frames.getSpriteFrameByName("load_1.png");
    ASSERT_NE(loading, nullptr);
    // With these four files gone, a menu that read them again could not show its texts or its
    // character, so success can come only from what was prepared.
    for (const char* file :
         {"strings_theme.xml", "strings_theme_en.xml", "main/brush.json", "main/brush.atlas"})
        std::filesystem::remove(assets + file);

    MainScene* scene = enter(2);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(frames.getSpriteFrameByName("load_1.png"), loading) << "the sheet was not read again";
    EXPECT_EQ(scene->koreanStrings, loadStringTableFrom(HABIT_ASSETS_DIR, "strings_theme.xml"));
    EXPECT_EQ(scene->englishStrings, loadStringTableFrom(HABIT_ASSETS_DIR, "strings_theme_en.xml"));
    EXPECT_EQ(countLog("TEXT TABLE IS NOT CONSIST"), 0);
    engine::Node* bg = scene->contentLayer->getChildByName("bg");
    engine::Skeleton* character = nullptr;
    // The temporary folder holds no picture for the title board, so "bg" may be missing; the
    // character is then looked for directly in the content layer.
    for (engine::Node* child : (bg ? bg : scene->contentLayer)->getChildren())
        if (auto* skeleton = dynamic_cast<engine::Skeleton*>(child))
            character = skeleton;
    ASSERT_NE(character, nullptr);
    EXPECT_TRUE(character->isLoaded());
    EXPECT_EQ(countLog("Skeleton:"), 0);

    // Taken once: the next menu reads its files itself, and finds them gone.
    engine::Director::shared().reset();
    clearTrace();
    enter(2);
    EXPECT_EQ(countLog("Skeleton: skeleton file not found: main/brush.json"), 1);
    // The text searched for is the common beginning of both table names, so the Korean and the
    // English table give one line each, two in all.
    EXPECT_EQ(countLog("TEXT TABLE IS NOT CONSIST :: strings_theme"), 2);
}

// A file that is missing or malformed when it is prepared is passed over without a word; the menu's own
// build then logs it as it always did, once.
TEST_F(MainSceneTest, AMissingOrBrokenFilePreparedAheadIsLoggedByTheMenuAsBefore) {
    const std::string assets = tempDir() + "assets/";
    // Sets up a different fault for each kind of file. The sheet's picture and the character's
    // atlas are genuine, so the broken plist and the cut-off JSON are the faults met there;
    // img_box.plist and the English table are not written at all.
    test::writeFile(assets + "img_icon.png", test::readFile(std::string(HABIT_ASSETS_DIR) + "/img_icon.png"));
    test::writeFile(assets + "img_icon.plist", R"(<plist><dict><key>frames</key><dict>
        <key>load_1.png</key><dict><key>frame</key><string>{{0,0},{bad}}</string></dict>
        </dict></dict></plist>)");
    test::writeFile(assets + "main/brush.json", "{\"skeleton\": ");
    test::writeFile(assets + "main/brush.atlas",
                    test::readFile(std::string(HABIT_ASSETS_DIR) + "/main/brush.atlas"));
    test::writeFile(assets + "strings_theme.xml", "not a table");
    engine::FileUtils::shared().setAssetRoot(assets);
    for (const auto& step : MainScene::preparation())
        step();
    EXPECT_EQ(countLog(""), 0);
    // A sheet that failed must not be marked as loaded. If it were, the menu's build would skip it
    // and its message would never be logged.
    EXPECT_FALSE(engine::SpriteFrameCache::shared().isSpriteFramesWithFileLoaded("img_icon.plist"));

    enter(2);
    for (const char* line :
         {"SpriteFrameCache: img_icon.plist: frame load_1.png is malformed",
          "SpriteFrameCache: cannot find img_box.plist", "Skeleton: cannot read main/brush.json",
          "parseStringTable: not an XML text table", "TEXT TABLE IS NOT CONSIST :: strings_theme_en.xml"})
        EXPECT_EQ(countLog(line), 1) << line;
}

} // namespace
} // namespace menutest
