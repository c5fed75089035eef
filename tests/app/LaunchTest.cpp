/*
 * Starts the game's application object inside the test process and judges it by the trace the
 * headless engine leaves. Trace lines are JSON; they are turned into small records, filtered by
 * event kind and compared with the scenes, sounds and settings writes a launch should cause. The
 * tests advance the engine's time themselves, so they can expect the jingle 1.5 s and the next
 * scene 4 s after launch almost exactly. Stored keys have to be in place before a launch, and the
 * trace is cleared wherever a later check counts events.
 */
#include "app/GameApp.hpp"
#include "app/Util.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/render/View.hpp"
#include "engine/runtime/Director.hpp"
#include "support/Harness.hpp"

#include <rapidjson/document.h>

#include <optional>

namespace {

using engine::Settings;

struct Event {
    double t = 0;
    std::string ev, op, file, to, transition;
};

// Needs a JSON object with a numeric "t". The text keys differ from event to event, so one that is
// absent or not a string becomes an empty string and simply fails to match in a comparison.
Event parse(const std::string& line) {
    rapidjson::Document doc;
    doc.Parse(line.c_str());
    Event e;
    auto text = [&doc](const char* key) {
        return doc.HasMember(key) && doc[key].IsString() ? std::string(doc[key].GetString()) : std::string();
    };
    e.t = doc["t"].GetDouble();
    e.ev = text("ev");
    e.op = text("op");
    e.file = text("file");
    e.to = text("to");
    e.transition = text("transition");
    return e;
}

// Launches the real application object on the test's headless engine, as a fresh process would.
class LaunchTest : public test::HeadlessTest {
protected:
    // The device language goes in first because a launch without a stored choice settles the
    // language from it. A failing ASSERT here leaves only this helper; the calling test carries
    // on.
    void launch(const std::string& deviceLanguage) {
        engine::setDeviceLanguage(deviceLanguage);
        Util::shared()->init(); // the process-wide state is created on first use, after the stored keys
        ASSERT_TRUE(app.applicationDidFinishLaunching());
    }
    std::vector<Event> events(const std::string& ev) const {
        std::vector<Event> out;
        for (const std::string& line : traceEvents(ev))
            out.push_back(parse(line));
        return out;
    }
    // The first play of either language's jingle since the trace was last cleared, or nullopt when
    // there was none. Other sounds are passed over.
    std::optional<Event> jingle() const {
        for (const Event& e : events("sound"))
            if (e.op == "play" && (e.file == "lumiq.mp3" || e.file == "lumiq_en.mp3"))
                return e;
        return std::nullopt;
    }
    GameApp app;
};

TEST_F(LaunchTest, ConfiguresTheViewAndRunsTheSplash) {
    engine::Director& director = engine::Director::shared();
    director.setView(std::make_unique<engine::View>()); // the untitled view a fresh Director starts with
    launch("en");
    EXPECT_EQ(director.getView()->getTitle(), "My Game"); // the window's title
    EXPECT_DOUBLE_EQ(director.getAnimationInterval(), 1.0 / 60);
    EXPECT_EQ(director.getView()->getDesignResolutionSize().width, 1024);
    EXPECT_EQ(director.getView()->getDesignResolutionSize().height, 614);
    EXPECT_EQ(director.getView()->getResolutionPolicy(), engine::ResolutionPolicy::EXACT_FIT);
    auto scenes = events("scene");
    // Launching alone enters just the splash; the scene after it needs time to pass.
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0].to, "LogoScene");

    app.initSurfaceAttributes();
    const engine::SurfaceAttributes& a = engine::Application::getSurfaceAttributes();
    // Only the total of the colour bits is fixed, not how they are split between the channels.
    EXPECT_EQ(a.red + a.green + a.blue + a.alpha, 32);
    EXPECT_EQ(a.depth, 24);
    EXPECT_EQ(a.stencil, 8);
    EXPECT_EQ(a.multisamplingCount, 0);
}

// First launch settles the language from the device; the splash then speaks it and routes by consent.
TEST_F(LaunchTest, LanguageJingleAndRouteFollowTheStoredKeys) {
    // One launch: what is stored beforehand and what must follow. An empty storedKorean means the
    // key is absent, which is what makes it a first launch.
    struct Case {
        const char* device;
        std::optional<int> storedKorean;
        bool soundOff;
        bool consented;
        int expectKorean;
        const char* expectJingle; // "" = silent
        const char* expectScene;
    };
    const Case cases[] = {
        {"ko", std::nullopt, false, false, 1, "lumiq.mp3", "PrivacyPopupScene"},
        {"en", std::nullopt, false, false, 0, "lumiq_en.mp3", "PrivacyPopupScene"},
        {"fr", std::nullopt, false, false, 0, "lumiq_en.mp3", "PrivacyPopupScene"},
        {"ko", 0, false, false, 0, "lumiq_en.mp3", "PrivacyPopupScene"}, // a stored choice is kept
        {"en", 1, false, false, 1, "lumiq.mp3", "PrivacyPopupScene"},
        {"en", 2, false, false, 2, "lumiq_en.mp3", "PrivacyPopupScene"}, // only 1 is Korean
        {"ko", std::nullopt, true, false, 1, "", "PrivacyPopupScene"},   // silent, still routes
        {"ko", std::nullopt, false, true, 1, "lumiq.mp3", "MainScene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " stored " +
                     (c.storedKorean ? std::to_string(*c.storedKorean) : "-") +
                     (c.soundOff ? " sound off" : "") + (c.consented ? " consented" : ""));
        // Each case must look like a new process: the director and the settings are emptied first,
        // then just the keys of this case are written.
        engine::Director::shared().reset();
        Settings::shared().clear();
        if (c.storedKorean)
            Settings::shared().setIntegerForKey("is_korean", *c.storedKorean);
        if (c.soundOff)
            Settings::shared().setBoolForKey("isBackSound", false);
        if (c.consented)
            Settings::shared().setBoolForKey("isCheckPrivacy", true);
        // Puts the emptied store on disk too, so an is_korean value found there later cannot be
        // left from the case before.
        Settings::shared().flush();
        // Drops what the setup itself traced; the count of setting events below then covers the
        // launch alone.
        clearTrace();

        launch(c.device);
        EXPECT_EQ(Settings::shared().getIntegerForKey("is_korean", -1), c.expectKorean);
        // A second Settings object reads the file, so it sees what was flushed and not what is
        // merely held in memory.
        Settings onDisk;
        onDisk.load(Settings::shared().getPath());
        EXPECT_EQ(onDisk.getIntegerForKey("is_korean", -1), c.expectKorean) << "flushed at launch";
        EXPECT_EQ(traceEvents("setting").size(), c.storedKorean ? 0u : 1u) << "written only on first launch";

        // The expected times are measured from here, since the director's clock need not read zero
        // after a launch.
        const double start = engine::Director::shared().getTotalTime();
        advance(4.0);
        std::optional<Event> played = jingle();
        // Tests the first character: an empty string starts with its terminator and so means
        // silence.
        if (*c.expectJingle) {
            ASSERT_TRUE(played);
            EXPECT_EQ(played->file, c.expectJingle);
            EXPECT_NEAR(played->t - start, 1.5, 1e-6);
        } else {
            EXPECT_FALSE(played);
        }
        auto scenes = events("scene");
        // Entry 0 is the splash entered by the launch, entry 1 the scene it routes to.
        ASSERT_EQ(scenes.size(), 2u);
        EXPECT_EQ(scenes[1].to, c.expectScene);
        EXPECT_EQ(scenes[1].transition, "none");
        EXPECT_NEAR(scenes[1].t - start, 4.0, 1e-6);
    }
}

TEST_F(LaunchTest, BackgroundHoldsTheSplashAndForegroundContinuesIt) {
    launch("ko");
    advance(1.0);
    // From here the trace holds only what entering the background causes, so the comparison below
    // checks the order of the calls and also that nothing else happened.
    clearTrace();
    app.applicationDidEnterBackground();
    EXPECT_TRUE(engine::Director::shared().isPaused());
    EXPECT_FALSE(engine::Director::shared().isAnimating());
    std::vector<std::string> pausing;
    for (const std::string& line : traceLines()) {
        Event e = parse(line);
        pausing.push_back(e.ev + ":" + e.op);
    }
    EXPECT_EQ(pausing, (std::vector<std::string>{"effects:pauseAll", "music:pause", "sound:pauseAll"}));

    step(180); // three seconds away: nothing of the splash may happen
    EXPECT_FALSE(jingle());
    EXPECT_EQ(events("scene").size(), 0u);

    clearTrace();
    app.applicationWillEnterForeground();
    EXPECT_FALSE(engine::Director::shared().isPaused());
    EXPECT_TRUE(engine::Director::shared().isAnimating());
    std::vector<std::string> resuming;
    for (const std::string& line : traceLines()) {
        Event e = parse(line);
        resuming.push_back(e.ev + ":" + e.op);
    }
    EXPECT_EQ(resuming, (std::vector<std::string>{"effects:resumeAll", "music:resume", "sound:resumeAll"}));

    // The remaining half second to the jingle, then the rest of the four seconds to the route.
    advance(0.5 - 2.0 / 60);
    // The splash has now run 1.0 + 0.5 - 2/60, about 1.467 s, two frames short of the jingle at
    // 1.5 s. Four more frames bring it to about 1.533 s, and the last 2.5 s to about 4.033 s, just
    // past the route at 4 s. Had the 180 frames away counted, both would have come long before.
    EXPECT_FALSE(jingle());
    advance(4.0 / 60);
    EXPECT_TRUE(jingle());
    advance(2.5);
    auto scenes = events("scene");
    // The splash's own scene event was cleared earlier, so the route is the only one left.
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0].to, "PrivacyPopupScene");
}

} // namespace
