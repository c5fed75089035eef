// The front screens end to end: the real habitgame binary, headless, against a service on loopback
// (the real sample service, or a small server with a chosen answer); assertions read the trace.
#include "net/LoopbackServer.hpp"
#include "sample-service/SampleService.hpp"
#include "support/Program.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Drives the game with timed scripts and judges it mostly by the trace it writes. run() writes the
// script, starts the program with fixed settings, waits for its exit status and has readTrace()
// replace lines_, so the query helpers see the latest run only. A test that needs a button's
// position runs twice: the first run dumps the scene tree, the second taps the place found in it.
// Each test gets its own temporary folder, and runs within one test share the game's data there
// unless the test deletes it.
constexpr const char* kPackage = "com.test.e2e";

// Holds a trace line both as text, for substring searches and whole-line comparison, and parsed,
// for typed access. The rapidjson document cannot be copied, so neither can this struct; the
// helpers hand out pointers instead.
struct TraceLine {
    std::string raw;
    rapidjson::Document doc;
    // Gives "" when the line is no JSON object, the key is absent or the value is not a string.
    // Numbers such as "t" must be read from `doc`.
    std::string str(const char* key) const {
        return doc.IsObject() && doc.HasMember(key) && doc[key].IsString() ? doc[key].GetString() : "";
    }
    bool is(const char* ev) const { return str("ev") == ev; }
};

// Fixture that owns the temporary folder and the parsed trace of the most recent run.
class MenuFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X in place, so it needs this writable string; afterwards
        // `pattern` holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "habitmenu-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // The trailing slash lets the tests append file names by plain concatenation.
        dir_ = pattern + "/";
    }
    void TearDown() override {
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Runs the binary (argument list, no shell) past the splash into the main menu; returns its exit status.
    int run(const std::string& service, const std::string& scriptText, std::vector<std::string> extra = {}) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the script before the program starts.
        std::ofstream(dir_ + "script.txt") << scriptText;
        // The run ends at 12, after the latest script time used in these tests (9.5), so scripts
        // need no quit command. English is set here, which is why the tests expect English paths
        // and parameters.
        std::vector<std::string> args = {"--headless",
                                         "--data-dir",
                                         dir_ + "data",
                                         "--trace",
                                         dir_ + "trace.jsonl",
                                         "--script",
                                         dir_ + "script.txt",
                                         "--set",
                                         "isCheckPrivacy=bool:true",
                                         "--set",
                                         "is_korean=int:0",
                                         "--host",
                                         std::string("packageId=") + kPackage,
                                         "--until",
                                         "12"};
        if (!service.empty()) {
            args.push_back("--service");
            args.push_back(service);
        }
        args.insert(args.end(), extra.begin(), extra.end());
        const int status = test::runProgram(args);
        // The trace is read whatever the exit status, so a test can still examine a failed run.
        readTrace();
        return status;
    }

    void readTrace() {
        // Invalidates the pointers that events() returned for the previous run.
        lines_.clear();
        std::ifstream in(dir_ + "trace.jsonl");
        for (std::string line; std::getline(in, line);) {
            auto& t = lines_.emplace_back();
            t.raw = line;
            // A line that does not parse stays in lines_ with a null document, so str() gives ""
            // for it and no event filter selects it.
            t.doc.Parse(line.c_str());
        }
    }
    // The pointers follow trace order and point into lines_, so they are good only until the next
    // run().
    std::vector<const TraceLine*> events(const char* ev) const {
        std::vector<const TraceLine*> out;
        for (const auto& t : lines_)
            if (t.is(ev))
                out.push_back(&t);
        return out;
    }
    // "METHOD path-after-the-port body" of every request, in order.
    std::vector<std::string> requests(const std::string& base) const {
        std::vector<std::string> out;
        for (const TraceLine* t : events("http")) {
            std::string url = t->str("url");
            // A prefix test: the base is cut only from the front of the url. The port can differ
            // between runs, and without it the expected lists can be constants, such as "GET
            // /pictures/youtube.png".
            if (url.rfind(base, 0) == 0)
                url = url.substr(base.size());
            out.push_back(t->str("method") + " " + url +
                          (t->str("body").empty() ? "" : " " + t->str("body")));
        }
        return out;
    }

    // The world centre of the first menu item with `itemTag` below a node with `ownerTag` in the last dump.
    std::optional<std::pair<double, double>> itemIn(int ownerTag, int itemTag) const {
        auto dumps = events("dump");
        if (dumps.empty())
            return std::nullopt;
        // The search starts outside the owner, so an item counts only once a node with `ownerTag`
        // has been passed on the way down.
        return find(dumps.back()->doc["tree"], ownerTag, itemTag, false);
    }
    // Depth-first search that returns the first match. `inside` is passed by value, so it holds
    // for the owner's descendants and does not leak to the owner's siblings.
    static std::optional<std::pair<double, double>> find(const rapidjson::Value& node, int ownerTag,
                                                         int itemTag, bool inside) {
        const int tag = node.HasMember("tag") ? node["tag"].GetInt() : -1;
        const std::string type = node.HasMember("type") ? node["type"].GetString() : "";
        // The type is compared too, because tags are not unique to menu items. The test comes
        // before `inside` is updated, so the owner itself is never taken for its own item.
        if (inside && tag == itemTag && type == "MenuItem")
            return std::make_pair(node["wx"].GetDouble(), node["wy"].GetDouble());
        inside = inside || tag == ownerTag;
        if (node.HasMember("children"))
            for (const auto& child : node["children"].GetArray())
                if (auto found = find(child, ownerTag, itemTag, inside))
                    return found;
        return std::nullopt;
    }
    // Searches the raw text instead of walking the tree. The closing comma makes the number match
    // whole: tag 2 does not match "tag":20. Without a dump the answer is false, so a check that a
    // tag is absent means something only beside one that finds a tag in the same dump.
    bool dumpHasTag(int tag) const {
        auto dumps = events("dump");
        return !dumps.empty() &&
               dumps.back()->raw.find("\"tag\":" + std::to_string(tag) + ",") != std::string::npos;
    }
    // The closing quote makes the class name match whole. It is also false without a dump, so the
    // negative checks below are paired with a positive one.
    bool dumpHasClass(const std::string& cls) const {
        auto dumps = events("dump");
        return !dumps.empty() && dumps.back()->raw.find("\"cls\":\"" + cls + "\"") != std::string::npos;
    }
    // The space is added even when there is no argument, hence the expected "forceUpdateAppJNI "
    // with its trailing space.
    std::vector<std::string> hostCalls() const {
        std::vector<std::string> out;
        for (const TraceLine* t : events("host"))
            out.push_back(t->str("call") + " " + t->str("arg"));
        return out;
    }
    // Gives -1 when the trace has no exit event, which cannot be mistaken for the status 0 the
    // tests expect.
    int exitStatusTraced() const {
        auto exits = events("exit");
        return exits.empty() ? -1 : exits.front()->doc["status"].GetInt();
    }

    std::string dir_;
    std::vector<TraceLine> lines_;
};

TEST_F(MenuFlowTest, TheFullMenuPassAgainstTheSampleService) {
    SampleService service;
    service.setDataDir(SampleService::dataDirBelow(HABIT_ASSETS_DIR));
    ASSERT_TRUE(service.start(0)) << service.lastError();
    const std::string base = service.baseUrl();
    // Event popups: close at (792, 487) once each has popped in; then the promoted app's store button. With
    // the parental gate (as shipped) a grown-up passes it; without it the store opens at the tap. The
    // service hears the same either way, and the store page is the same.
    for (const bool gate : {true, false}) {
        SCOPED_TRACE(gate ? "gate on" : "gate off");
        const int status =
            gate ? run(base, "5.0 tap 792 487\n6.0 tap 792 487\n7.0 tap 512 77\n7.5 gate pass\n")
                 : run(base, "5.0 tap 792 487\n6.0 tap 792 487\n7.0 tap 512 77\n",
                       {"--set", "parental_gate=bool:false"});
        EXPECT_EQ(status, 0);
        EXPECT_EQ(events("gate").size(), gate ? 2u : 0u);

        const std::vector<std::string> got = requests(base);
        const std::string lang = "&language=english";
        const std::vector<std::string> expected = {
            std::string("POST /rpc/mobile/other/main/init/v2 os=android&package_name=") + kPackage + lang,
            "GET /pictures/youtube.png",
            "GET /pictures/more_apps.png",
            "GET /pictures/event_1_en.png",
            "GET /pictures/event_2_en.png",
            "GET /pictures/app_1.png",
            "GET /pictures/app_2.png",
            "GET /pictures/app_3.png",
            std::string("POST /rpc/mobile/advertise/show "
                        "banner=0&country=english&home=1&list=0&os=android&package=") +
                kPackage + "&popup=0&popup_package=com.example.habit.moreapps" + lang,
            std::string("POST /rpc/mobile/advertise/event country=english&event_name=Brushing sticker "
                        "event&os=android&"
                        "package=") +
                kPackage + "&type=show" + lang,
            std::string(
                "POST /rpc/mobile/advertise/event country=english&event_name=New character news&os=android&"
                "package=") +
                kPackage + "&type=show" + lang,
            std::string("POST /rpc/mobile/advertise/show "
                        "banner=0&country=english&home=0&list=0&os=android&package=") +
                kPackage + "&popup=1&popup_package=com.example.habit.wash" + lang,
            std::string("POST /rpc/mobile/advertise/click "
                        "banner=0&click_package=com.example.habit.wash&country=english&"
                        "home=0&list=0&os=android&package=") +
                kPackage + "&popup=1" + lang,
        };
        EXPECT_EQ(got, expected);

        std::vector<std::string> eventKeys;
        for (const TraceLine* t : events("setting"))
            if (t->str("key").rfind("event_", 0) == 0 && t->str("type") == "float")
                eventKeys.push_back(t->str("key"));
        EXPECT_EQ(eventKeys, (std::vector<std::string>{"event_1_101.000000", "event_2_102.000000"}));
        EXPECT_EQ(hostCalls(), std::vector<std::string>{"moveAppStoreJNI com.example.habit.wash"});
        // The pictures are in the cache.
        EXPECT_TRUE(fs::exists(dir_ + "data/app_3.png"));
        fs::remove_all(dir_ + "data");
    }
    service.stop();
}

TEST_F(MenuFlowTest, TheStoreButtonLeavesTheGameRunning) {
    SampleService service;
    service.setDataDir(SampleService::dataDirBelow(HABIT_ASSETS_DIR));
    ASSERT_TRUE(service.start(0)) << service.lastError();
    // The promoted app's store button, then the start bar: the game's opening must run on (its narration
    // comes 2 s after the game scene is built).
    run(service.baseUrl(),
        "5.0 tap 792 487\n6.0 tap 792 487\n7.0 tap 512 77\n7.5 gate pass\n8.0 tap 511 91\n");
    EXPECT_EQ(hostCalls(), std::vector<std::string>{"moveAppStoreJNI com.example.habit.wash"});
    double gameAt = -1, narrationAt = -1;
    for (const TraceLine* t : events("scene"))
        if (t->str("to") == "GameHabitCharacter")
            gameAt = t->doc["t"].GetDouble();
    for (const TraceLine* t : events("sound"))
        if (t->str("file") == "game5_0_en/narr_op.mp3")
            narrationAt = t->doc["t"].GetDouble();
    ASSERT_GT(gameAt, 8);
    EXPECT_NEAR(narrationAt, gameAt + 2, 0.05);
    service.stop();
}

// A child's double tap on the first event's button (4.5 s and 4.6 s, on the start bar's spot): the second tap
// never starts the game. Without the gate the first tap opens the event's page; with it the gate comes up,
// its closing opens nothing, and only a grown-up's pass opens the page.
TEST_F(MenuFlowTest, ADoubleTapOnAnEventButtonStartsNoGameAndThePageWaitsForTheGate) {
    SampleService service;
    service.setDataDir(SampleService::dataDirBelow(HABIT_ASSETS_DIR));
    ASSERT_TRUE(service.start(0)) << service.lastError();
    const std::string doubleTap = "4.5 tap 512 102\n4.6 tap 512 102\n";
    for (const bool gate : {false, true}) {
        SCOPED_TRACE(gate ? "gate on" : "gate off");
        if (gate)
            run(service.baseUrl(), doubleTap + "5.5 gate close\n6.5 tap 512 102\n7.5 gate pass\n");
        else
            run(service.baseUrl(), doubleTap, {"--set", "parental_gate=bool:false"});
        for (const TraceLine* t : events("scene"))
            EXPECT_NE(t->str("to"), "GameHabitCharacter") << "a tap fell through to the start bar";
        EXPECT_EQ(hostCalls(),
                  std::vector<std::string>{"moveWebView " + service.baseUrl() + "/pages/event_1_en"});
        std::vector<std::string> ops;
        for (const TraceLine* t : events("gate"))
            ops.push_back(t->str("op") + " " + t->str("by"));
        const std::vector<std::string> expected =
            gate ? std::vector<std::string>{"show ", "close script", "show ", "pass script"}
                 : std::vector<std::string>{};
        EXPECT_EQ(ops, expected);
        fs::remove_all(dir_ + "data");
    }
    service.stop();
}

TEST_F(MenuFlowTest, NoConnectivityShowsTheNoticeWithoutARequest) {
    // Both runs get the same list, so the button found in the first dump is in the same place in
    // the second run.
    const std::vector<std::string> offline = {"--host", "wifi=0", "--host", "network=0"};
    run("http://127.0.0.1:1", "5.0 dump\n", offline);
    // A service address is given, yet not even an attempt at a request may appear in the trace.
    EXPECT_TRUE(events("http").empty());
    ASSERT_TRUE(dumpHasTag(190));
    auto button = itemIn(190, 100);
    // The optional is dereferenced below, so a missing button has to end the test here.
    ASSERT_TRUE(button);
    std::ostringstream script;
    script << "5.0 tap " << button->first << " " << button->second << "\n";
    // Replaces the trace, so the exit status checked next belongs to this second run, in which the
    // notice's button ends the app.
    EXPECT_EQ(run("http://127.0.0.1:1", script.str(), offline), 0);
    EXPECT_EQ(exitStatusTraced(), 0);
}

TEST_F(MenuFlowTest, AnHttpErrorShowsTheNoticeAfterLoading) {
    nettest::LoopbackServer server(
        [](const httplib::Request&, httplib::Response& response) { response.status = 500; });
    run(server.base(), "5.0 dump\n");
    auto done = events("http_done");
    // Exactly one finished request: the failed start-up call is not repeated, and no picture or
    // report is asked for after it.
    ASSERT_EQ(done.size(), 1u);
    EXPECT_FALSE(done[0]->doc["ok"].GetBool());
    EXPECT_EQ(done[0]->doc["status"].GetInt(), 500);
    EXPECT_TRUE(dumpHasTag(190));
    EXPECT_FALSE(dumpHasTag(2));
}

TEST_F(MenuFlowTest, MaintenanceComesBeforeAnUpdateThatIsDue) {
    // Both conditions hold at once: active 0 asks for maintenance and version_code 99 for an
    // update. The test below shows that a higher version with active 1 brings up a ToastBox, so
    // its absence here proves which one wins.
    nettest::LoopbackServer server([](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"status_info": {"active": 0, "version_code": 99}})", "application/json");
    });
    run(server.base(), "5.0 dump\n");
    EXPECT_TRUE(dumpHasClass("CommonPopup"));
    EXPECT_FALSE(dumpHasClass("ToastBox"));
}

TEST_F(MenuFlowTest, ANewerVersionForcesTheUpdateAndEndsTheApp) {
    nettest::LoopbackServer server([](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"status_info": {"active": 1, "version_code": 5}})", "application/json");
    });
    run(server.base(), "5.0 dump\n");
    ASSERT_TRUE(dumpHasClass("ToastBox"));
    auto button = itemIn(102, 0);
    ASSERT_TRUE(button);
    std::ostringstream script;
    script << "5.0 tap " << button->first << " " << button->second << "\n+0.5 gate pass\n";
    EXPECT_EQ(run(server.base(), script.str()), 0);
    EXPECT_EQ(hostCalls(), std::vector<std::string>{"forceUpdateAppJNI "});
    EXPECT_EQ(exitStatusTraced(), 0);
}

} // namespace

// "yes" in the game's exit box fades back to the main menu for 1 s; what is touched or pressed meanwhile
// reaches neither scene (the script's commands still run and are traced).
TEST_F(MenuFlowTest, InputDuringTheFadeFromTheGameToTheMenuIsSwallowed) {
    // Active, with a version that demands no update, so the start-up goes through to the menu.
    nettest::LoopbackServer server([](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"status_info": {"active": 1, "version_code": 1}})", "application/json");
    });
    // The start bar, the opening, the back key and "yes" (652, 277) in the game's exit box.
    const std::string toTheMenu = "4.5 tap 511 91\n7.1 key back\n7.6 tap 652 277\n";
    struct Case {
        const char* name;
        const char* duringFade;
        // The number of script lines in `duringFade`, needed for the input count at the end of the
        // loop; keep the two in step.
        int inputs;
    };
    const Case cases[] = {
        // Would open the menu's exit box under the fade and hit its "yes" (656, 276): the app would end.
        {"back key, then the exit box's yes", "+0.02 key back\n+0.1 tap 656 276\n", 2},
        // Would start a new game before the menu was ever seen.
        {"the start bar", "+0.2 tap 511 91\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fade starts with the tap at 7.6 and lasts 1 s, so the dump at 9.5 shows the menu
        // after it has settled.
        run(server.base(), toTheMenu + c.duringFade + "9.5 dump\n");
        EXPECT_TRUE(events("exit").empty());
        auto scenes = events("scene");
        // A game started by the swallowed tap would add a later scene event, so the last one must
        // still lead to the menu.
        EXPECT_TRUE(!scenes.empty() && scenes.back()->str("to") == "MainScene") << "no new game";
        EXPECT_TRUE(dumpHasClass("MainScene")) << "the menu is reached";
        EXPECT_FALSE(dumpHasClass("ToastBox")) << "no exit box in the menu";
        EXPECT_FALSE(dumpHasClass("GameHabitCharacter"));
        // The 4 are the three lines of `toTheMenu` and the dump: 6 inputs in the first case, 5 in
        // the second. This shows the commands were really issued and not skipped.
        EXPECT_EQ(events("input").size(), 4u + c.inputs) << "every script line ran, the dump included";
    }
}

// Headless, the virtual clock waits for every request in flight: a report the service takes its time over
// changes nothing in the trace but `http_done.ms`, however many requests run at once.
TEST_F(MenuFlowTest, AReportTheServiceHoldsLeavesTheHeadlessTraceUnchanged) {
    const std::string answer = R"({"status_info": {"active": 1, "version_code": 1}})";
    auto traceWith = [&](int reportMillis) {
        nettest::LoopbackServer server([&](const httplib::Request& request, httplib::Response& response) {
            // Only the advertise reports are held back; the start-up call is answered at once in
            // both runs.
            if (request.path.rfind("/rpc/mobile/advertise/", 0) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(reportMillis));
            response.set_content(answer, "application/json");
        });
        // The menu's show report, a game, and back to the menu: a second start-up exchange and report.
        fs::remove_all(dir_ + "data"); // a first launch each time
        run(server.base(), "4.5 tap 511 91\n7.1 key back\n7.6 tap 652 277\n9.5 dump\n");
        std::vector<std::string> lines;
        // The port and the measured time vary between runs by nature, so both are replaced with
        // constants: "ms":412 and "ms":3 each become "ms":0. Everything else must match exactly.
        const std::regex port("127\\.0\\.0\\.1:[0-9]+"), ms("\"ms\":[0-9]+");
        for (const TraceLine& line : lines_)
            lines.push_back(
                std::regex_replace(std::regex_replace(line.raw, port, "127.0.0.1:PORT"), ms, "\"ms\":0"));
        return lines;
    };
    // The lines are returned as copies, because the second run clears lines_.
    const auto quick = traceWith(0);
    const auto held = traceWith(400);
    // Looks at the held run, the latest: two visits to the menu, each with a start-up call and a
    // show report.
    EXPECT_EQ(events("http_done").size(), 4u);
    // Ends the test on different lengths, so that the loop can index both vectors by the same
    // number.
    ASSERT_EQ(held.size(), quick.size());
    for (std::size_t i = 0; i < quick.size(); ++i)
        EXPECT_EQ(held[i], quick[i]) << "line " << i;
}
