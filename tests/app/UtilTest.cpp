/*
 * Checks the process-wide helper object against a real settings file in a temporary directory and
 * against a host that records its calls. The popup tests put keys in the store and values in the
 * object's members, call one method, and then read the store, often through a second Settings
 * object that loads the file. Several of them turn on float rounding, because service times in
 * milliseconds are too large for a float to hold exactly. The image name tests stand apart: they
 * call a static function and need neither the settings nor the object.
 */
#include "app/Util.hpp"

#include "engine/assets/Settings.hpp"
#include "engine/platform/Application.hpp"
#include "host/Host.hpp"
#include "main/ProcessReset.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace {

using engine::Settings;

// A fresh settings file and a freshly initialised Util for every case.
class UtilTest : public ::testing::Test {
protected:
    // The order matters: old process state goes first, then the empty settings are loaded, and
    // only then is the shared object fetched, so it starts from this case's store.
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        dir_ = std::filesystem::temp_directory_path() / ("util-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "settings.json").string();
        // A file left by an earlier run with the same process id would otherwise supply stored
        // keys.
        std::filesystem::remove(path_);
        resetProcessState();
        Settings::shared().load(path_);
        util = Util::shared();
    }
    void TearDown() override {
        resetProcessState();
        std::filesystem::remove_all(dir_);
    }

    // What a later launch would read back: proves the writer flushed.
    Settings reloaded() const {
        // Keys that were set but never flushed are missing here, so the callers' default of -1
        // shows up and fails the check.
        Settings fromDisk;
        fromDisk.load(path_);
        return fromDisk;
    }

    // Borrowed from Util::shared(); the fixture does not delete it.
    Util* util = nullptr;
    std::filesystem::path dir_;
    std::string path_;
};

TEST_F(UtilTest, SharedIsOneInstanceAndInitClearsEveryMember) {
    EXPECT_EQ(Util::shared(), Util::s_player);
    util->backgroundImage = "x";
    util->gameKind = 5;
    util->popupInfos.push_back(PopupInfo{});
    util->eventInfos.push_back(EventInfo{});
    util->serverTime = 9;
    util->isGameExiting = true;
    util->init();
    EXPECT_TRUE(util->backgroundImage.empty());
    EXPECT_EQ(util->gameKind, 0);
    EXPECT_TRUE(util->popupInfos.empty());
    EXPECT_TRUE(util->eventInfos.empty());
    EXPECT_EQ(util->serverTime, 0);
    EXPECT_FALSE(util->isGameExiting);
    EXPECT_EQ(util->currentGameScene, nullptr);
    EXPECT_EQ(util->openMessageBox, nullptr);
}

TEST_F(UtilTest, SoundSwitchComesFromTheStoreWithDefaultOn) {
    EXPECT_TRUE(util->isBackSound);
    // Changing the key is followed by init(), which reads the switch into the member again.
    Settings::shared().setBoolForKey("isBackSound", false);
    util->init();
    EXPECT_FALSE(util->isBackSound);
}

// Index and interval must really be written as 0: the reads default to -1, so an absent key would
// not pass.
TEST_F(UtilTest, SavePopupInfoWithNothingStoredStartsTheRotation) {
    util->popupSettingTime = 1234.5f;
    util->savePopupInfo();
    Settings disk = reloaded();
    EXPECT_EQ(disk.getIntegerForKey("popup_index", -1), 0);
    EXPECT_EQ(disk.getFloatForKey("interval_popup_time", -1), 0.0f);
    EXPECT_EQ(disk.getFloatForKey("popup_setting_time", -1), 1234.5f);
}

// With index 3 stored but no set time, there is nothing to compare 99 with. The position stays,
// and the set time is not written either.
TEST_F(UtilTest, SavePopupInfoKeepsAPositionWithoutSetTime) {
    Settings::shared().setIntegerForKey("popup_index", 3);
    Settings::shared().setFloatForKey("interval_popup_time", 77);
    util->popupSettingTime = 99;
    util->savePopupInfo();
    EXPECT_EQ(Settings::shared().getIntegerForKey("popup_index", -1), 3);
    EXPECT_EQ(Settings::shared().getFloatForKey("interval_popup_time", 0), 77);
    EXPECT_FALSE(Settings::shared().hasKey("popup_setting_time"));
}

TEST_F(UtilTest, SavePopupInfoResetsOnlyWhenTheSetChanged) {
    // A service time in milliseconds is far beyond float's exact integers; the stored float must still match.
    const float setTime = 1767225600000.0f;
    Settings::shared().setIntegerForKey("popup_index", 2);
    Settings::shared().setFloatForKey("interval_popup_time", 500);
    Settings::shared().setFloatForKey("popup_setting_time", setTime);

    // The same set time as the stored one: the rotation keeps its index 2 and its interval 500.
    util->popupSettingTime = setTime;
    util->savePopupInfo();
    EXPECT_EQ(Settings::shared().getIntegerForKey("popup_index", -1), 2);
    EXPECT_EQ(Settings::shared().getFloatForKey("interval_popup_time", 0), 500);

    // The smallest change a float can show. Near 1.77e12 neighbouring floats lie 131072 apart, so
    // this set is about 131 s newer; times closer together than that may round to the same float
    // and count as the same set.
    util->popupSettingTime = std::nextafter(setTime, 2e12f);
    util->savePopupInfo();
    Settings disk = reloaded();
    EXPECT_EQ(disk.getIntegerForKey("popup_index", -1), 0);
    EXPECT_EQ(disk.getFloatForKey("interval_popup_time", -1), 0.0f);
    EXPECT_EQ(disk.getFloatForKey("popup_setting_time", -1), util->popupSettingTime);
}

// Like the case with index 3, no set time is stored here, yet the negative index alone makes the
// rotation start again and the set time be written.
TEST_F(UtilTest, SavePopupInfoWithNegativeStoredIndexResets) {
    Settings::shared().setIntegerForKey("popup_index", -1);
    util->popupSettingTime = 7;
    util->savePopupInfo();
    EXPECT_EQ(Settings::shared().getIntegerForKey("popup_index", -1), 0);
    EXPECT_EQ(Settings::shared().getFloatForKey("popup_setting_time", -1), 7);
}

// With three popups the valid indices are 0 to 2. Anything else, such as -1, 3 or 100, is stored
// as 0, while the server time and the set time are stored in either case.
TEST_F(UtilTest, SetPopupIndexStoresOnlyIndicesInRange) {
    util->popupInfos.resize(3);
    util->serverTime = 4000;
    util->popupSettingTime = 12;
    const std::pair<int, int> cases[] = {{-1, 0}, {0, 0}, {2, 2}, {3, 0}, {100, 0}};
    for (auto [given, stored] : cases) {
        // Nine is none of the expected results, so a call that stored nothing would be noticed.
        Settings::shared().setIntegerForKey("popup_index", 9);
        util->setPopupIndex(given);
        Settings disk = reloaded();
        EXPECT_EQ(disk.getIntegerForKey("popup_index", -1), stored) << given;
        EXPECT_EQ(disk.getFloatForKey("interval_popup_time", -1), 4000) << given;
        EXPECT_EQ(disk.getFloatForKey("popup_setting_time", -1), 12) << given;
        EXPECT_EQ(util->getPopupIndex(), stored);
    }
}

// Minus one is no valid position, which lets a caller tell an empty store from a stored index 0.
TEST_F(UtilTest, GetPopupIndexDefaultsToMinusOne) {
    EXPECT_EQ(util->getPopupIndex(), -1);
}

TEST_F(UtilTest, PopupIsDueOnlyStrictlyAfterThePeriod) {
    util->popupPeriodHours = 2;
    // Two hours are 7,200,000 ms. No last showing is stored, so the period counts from 0 and ends
    // exactly here.
    util->serverTime = 7200000;
    EXPECT_FALSE(util->isTimeToShowPopup()) << "exactly the period is not yet due";
    util->serverTime = 7200001;
    EXPECT_TRUE(util->isTimeToShowPopup());

    // The sum is a float: at service times in milliseconds it rounds, and equality is judged after rounding.
    const float lastShown = 1767225600000.0f;
    Settings::shared().setFloatForKey("interval_popup_time", lastShown);
    util->popupPeriodHours = 1;
    // Floats of this size are 131072 apart, and 3,600,000 is about 27.47 such steps. The sum
    // rounds to 27 steps, so the popup falls due 3,538,944 ms after the last showing, about a
    // minute short of the hour.
    const float due = lastShown + 3600000.0f;
    util->serverTime = due;
    EXPECT_FALSE(util->isTimeToShowPopup());
    // One float step later, 131072 ms on, is the first moment that counts as after the period.
    util->serverTime = std::nextafter(due, 2e12f);
    EXPECT_TRUE(util->isTimeToShowPopup());
}

TEST_F(UtilTest, LanguageIsKoreanOnlyForOne) {
    EXPECT_EQ(util->getLanguage(), "korean") << "absent reads as 1";
    const std::pair<int, const char*> cases[] = {
        {1, "korean"}, {0, "english"}, {2, "english"}, {-1, "english"}};
    // Only the store changes in this loop and init() is not called, so getLanguage() has to read
    // the key on each call.
    for (auto [stored, language] : cases) {
        Settings::shared().setIntegerForKey("is_korean", stored);
        EXPECT_EQ(util->getLanguage(), language) << stored;
    }
    EXPECT_EQ(util->getOS(), "android");
}

// Records the host calls in order, to check the wrappers reach the host.
class RecordingHost : public Host {
public:
    // Belongs to the test, which must keep it alive for as long as this host is installed.
    std::vector<std::string>* calls;
    explicit RecordingHost(std::vector<std::string>* out) : calls(out) {}
    // The queries return fixed answers and record nothing. Wifi and network differ on purpose, so
    // a wrapper that asked for the wrong one would fail.
    bool isWifiConnected() override { return false; }
    bool isNetWorkConnected() override { return true; }
    int getVersionCode() override { return 42; }
    std::string getPackageID() override { return "com.test"; }
    // The first word tells the recorded calls apart, so the expected list checks which host method
    // was reached as well as its argument and order.
    void moveAppStore(const std::string& id) override { calls->push_back("store " + id); }
    void showWebView(const std::string& url) override { calls->push_back("web " + url); }
    void moveWebView(const std::string& link) override { calls->push_back("event " + link); }
    void moveYoutube(const std::string& link) override { calls->push_back("video " + link); }
    void forceUpdateApp() override { calls->push_back("update"); }
};

// The exit handler below captures nothing and finds the list through this pointer. It points at a
// local of that test and is valid only while the test runs.
std::vector<std::string>* g_calls = nullptr;

TEST_F(UtilTest, HostWrappersCallTheHostAndUpdateEndsTheProcess) {
    std::vector<std::string> calls;
    g_calls = &calls;
    Host::install(std::make_unique<RecordingHost>(&calls));
    engine::clearExitRequest();
    // Records the status and returns, so the test goes on after updateApp() and can check that the
    // exit came after the host's update call.
    engine::setExitHandler([](int status) { g_calls->push_back("exit " + std::to_string(status)); });

    EXPECT_FALSE(util->isWifiConnected());
    EXPECT_TRUE(util->isNetWorkConnected());
    EXPECT_EQ(util->getVersionCode(), 42);
    EXPECT_EQ(util->getPackageID(), "com.test");
    util->move_app("com.other");
    util->openNativeWebView("https://p/terms");
    util->moveEventWebView("https://e/1");
    util->updateApp();
    std::vector<std::string> expected = {"store com.other", "web https://p/terms", "event https://e/1",
                                         "update", "exit 0"};
    EXPECT_EQ(calls, expected);

    // The handler and the host both lead to the local list, so they are removed before it goes out
    // of scope. The checks above are EXPECTs, which do not leave the test early, so this part is
    // reached even when one fails.
    engine::setExitHandler(nullptr);
    engine::clearExitRequest();
    Host::install(nullptr);
}

// The name runs from after the slash to the end of the address, not just to ".png": a query such
// as "?v=2" stays in it. The match is case-sensitive, and without a slash or a ".png" the result
// is empty.
TEST(UtilImageName, FollowsTheLastSlashBeforeTheFirstPng) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://h/pic/a.png", "a.png"},
        {"http://h/pic/a.png?v=2", "a.png?v=2"},
        {"http://h/pic/ab.pngx", "ab.pngx"},
        {"http://h:2021/pictures/event_1.png", "event_1.png"},
        {"/a.png", "a.png"},
        {"http://h/pic/a.jpg", ""},
        {"http://h/pic/a.PNG", ""},
        {"a.png", ""},
        {"", ""},
        // The first ".png" lies in a directory: the name would hold a "/" and is refused.
        {"http://h/a.png/b/c.png", ""},
    };
    for (const auto& [url, name] : cases)
        EXPECT_EQ(Util::getImageName(url), name) << url;
}

TEST(UtilImageName, RefusesNamesUnsafeAsOneCacheFile) {
    const std::string tooLong = "http://h/" + std::string(252, 'a') + ".png"; // 256 bytes
    const std::string longest = "http://h/" + std::string(251, 'a') + ".png"; // 255 bytes
    // 251 letters and the four of ".png" make 255 bytes, the longest name accepted; one letter
    // more is refused.
    EXPECT_EQ(Util::getImageName(longest).size(), 255u);
    // Refused here are names that start with a dot or a dash, and names that hold a backslash, a
    // control character or a zero byte. The string with the zero byte needs its length of 19
    // spelled out: built from the literal alone it would end after "a", and be refused merely for
    // having no ".png".
    const std::string hostile[] = {
        "http://h/pic/.png",
        "http://h/pic/..png",
        "http://h/pic/.hidden.png",
        "http://h/pic/-rf.png",
        "http://h/pic/a.png?x=..\\..\\y",
        "http://h/pic/a\n.png",
        "http://h/pic/a.png\x7f",
        std::string("http://h/pic/a\0.png", 19),
        tooLong,
    };
    for (const std::string& url : hostile)
        EXPECT_EQ(Util::getImageName(url), "") << url;
}

} // namespace
