// The one reset of the process's state: what a menu pass, a game round or a whole run leaves in the
// process-wide objects is gone after it, so no test and no later run starts from another's leftovers.
#include "main/ProcessReset.hpp"

#include "app/AppConfig.hpp"
#include "app/Util.hpp"
#include "engine/assets/Animation.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/assets/SpriteFrameCache.hpp"
#include "engine/assets/TextureCache.hpp"
#include "engine/audio/AudioEngine.hpp"
#include "engine/audio/SoundPause.hpp"
#include "engine/base/Ref.hpp"
#include "engine/http/HttpClient.hpp"
#include "engine/platform/Application.hpp"
#include "engine/render/FontCache.hpp"
#include "engine/runtime/Director.hpp"
#include "game/GameHabitCharacter.hpp"
#include "host/DesktopHost.hpp"
#include "host/Host.hpp"
#include "main/Program.hpp"
#include "menu/MainScene.hpp"
#include "net/CommonRPC.hpp"
#include "sample-service/SampleService.hpp"
#include "support/Harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// One piece of process-wide state and how to tell that something is left in it.
struct Leftover {
    const char* what;
    std::function<bool()> present;
};

const std::vector<Leftover>& leftoverTable() {
    static const std::vector<Leftover> table = {
        {"running scene", [] { return engine::Director::shared().getRunningScene() != nullptr; }},
        {"engine time", [] { return engine::Director::shared().getFrameCount() != 0; }},
        {"autoreleased objects", [] { return engine::AutoreleasePool::shared().size() != 0; }},
        {"actions", [] { return engine::Director::shared().getActionManager().targetCount() != 0; }},
        {"input listeners",
         [] { return engine::Director::shared().getEventDispatcher().listenerCount() != 0; }},
        {"sprite frames", [] { return engine::SpriteFrameCache::shared().size() != 0; }},
        {"animations", [] { return engine::AnimationCache::shared().size() != 0; }},
        {"textures", [] { return engine::TextureCache::shared().size() != 0; }},
        {"fonts", [] { return engine::FontCache::shared().size() != 0; }},
        {"requests in flight", [] { return engine::HttpClient::shared().inFlight() != 0; }},
        {"settings in memory", [] { return !engine::Settings::shared().values().empty(); }},
        {"sound hold", [] { return engine::SoundPause::isHeld(); }},
        {"music", [] { return !engine::MusicPlayer::currentFile().empty(); }},
        {"exit request", [] { return engine::requestedExitStatus() != -1; }},
        {"event list", [] { return !Util::shared()->eventInfos.empty(); }},
        {"popup list", [] { return !Util::shared()->popupInfos.empty(); }},
        {"start-up answer",
         [] { return Util::shared()->serviceActive != 0 || Util::shared()->versionCode != 0; }},
        {"game selection", [] { return Util::shared()->gameKind != 0 || Util::shared()->habitType != 0; }},
        {"game scene", [] { return Util::shared()->currentGameScene != nullptr; }},
        {"open message box", [] { return Util::shared()->openMessageBox != nullptr; }},
        {"game pause", [] { return Util::shared()->isGamePaused; }},
        {"picture queue", [] { return !CommonRPC::getInstance()->imageQueue.empty(); }},
        {"result callback", [] { return static_cast<bool>(CommonRPC::getInstance()->resultCallback); }},
        {"service address", [] { return !AppConfig::shared().serviceBaseUrl.empty(); }},
        {"registered main menu", [] { return MainScene::registeredScene() != nullptr; }},
        {"host answers", [] { return Host::shared().getVersionCode() != 1; }},
    };
    return table;
}

// The names of the table's entries that hold something.
std::vector<std::string> leftovers() {
    std::vector<std::string> found;
    for (const Leftover& entry : leftoverTable())
        if (entry.present())
            found.push_back(entry.what);
    return found;
}

class ProcessResetTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        test::HeadlessTest::SetUp();
        service_.setDataDir(SampleService::dataDirBelow(HABIT_ASSETS_DIR));
        ASSERT_TRUE(service_.start(0)) << service_.lastError();
    }
    // Frames with each frame's HTTP responses delivered first, as the headless frame loop does.
    void run(double seconds) {
        for (int i = 0; i < seconds * 60; ++i) {
            engine::HttpClient::shared().waitAndDispatch();
            step();
        }
    }
    SampleService service_;
};

TEST_F(ProcessResetTest, AMenuPassAndAGameRoundLeaveNothingBehindTheHarness) {
    EXPECT_THAT(leftovers(), ::testing::IsEmpty()) << "the fixture starts from a reset process";

    // The main menu against the sample service: its events, promotions and pictures.
    AppConfig::shared().serviceBaseUrl = service_.baseUrl();
    engine::Settings::shared().setIntegerForKey("is_korean", 0);
    runScene(MainScene::createScene());
    run(3);
    // A round of the game, paused with its box open, and the app asking to end.
    Util* util = Util::shared();
    util->gameKind = 5;
    util->habitType = 1;
    engine::Director::shared().replaceScene(GameHabitCharacter::createScene());
    run(1.05);
    tap(512, 307);
    run(1.25);
    tap(965, 555);
    run(0.5);
    CommonRPC::getInstance()->resultCallback = [](bool) {};
    CommonRPC::getInstance()->imageQueue.push_back(service_.baseUrl() + "/pictures/late.png");
    Host::install(std::make_unique<DesktopHost>(DesktopHost::Options{true, true, 7}));
    engine::exitProcess(0);

    // Every kind of state is in use (so the table can see it), and none of it survives the reset.
    EXPECT_THAT(
        leftovers(),
        ::testing::IsSupersetOf({"running scene",  "engine time",     "sprite frames",      "animations",
                                 "textures",       "fonts",           "settings in memory", "sound hold",
                                 "exit request",   "event list",      "popup list",         "start-up answer",
                                 "game selection", "game scene",      "open message box",   "game pause",
                                 "picture queue",  "result callback", "service address",    "host answers"}));
    // The harness's own end of a test is the reset.
    test::HeadlessTest::TearDown();
    EXPECT_THAT(leftovers(), ::testing::IsEmpty());
    test::HeadlessTest::SetUp();
}

TEST(ProcessResetAtExitTest, AWholeRunEndsWithNothingLeftOver) {
    SampleService service;
    service.setDataDir(SampleService::dataDirBelow(HABIT_ASSETS_DIR));
    ASSERT_TRUE(service.start(0)) << service.lastError();
    std::string pattern = (std::filesystem::temp_directory_path() / "habit-reset-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const int status =
        runProgram({"--headless", "--assets", HABIT_ASSETS_DIR, "--data-dir", pattern + "/data", "--service",
                    service.baseUrl(), "--host", "versionCode=3", "--autoplay", "1"});
    EXPECT_EQ(status, 0);
    EXPECT_THAT(leftovers(), ::testing::IsEmpty());
    std::filesystem::remove_all(pattern);
}

} // namespace
