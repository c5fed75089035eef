#include "NetFixture.hpp"

namespace nettest {
namespace {

// The answer handling from the body on, against a known earlier state.
class StartupAnswerTest : public NetTest {
protected:
    void resetState() override {
        NetTest::resetState();
        Util* util = Util::shared();
        util->versionCode = 7;
        util->serviceActive = 9;
        util->youtubeLink = "old-link";
        util->youtubeImage = "old-img";
        util->morePackage = "old.pkg";
        util->moreIcon = "old-icon";
        util->eventInfos.push_back(EventInfo{"old", "old", 0, "", "http://x/old.png", "", 0});
        util->popupInfos.push_back(PopupInfo{0, "old.app", "old.app", "", "http://x/", "old.png", 0});
        // Every picture the answers below name is already cached, so no download is needed.
        for (const char* name : {"yt.png", "more.png", "e1.png", "e2.png", "e3.png", "a1.png", "a2.png"})
            writeCacheFile(name);
    }
};

TEST_F(StartupAnswerTest, AnAnswerWithOnlyTimeTouchesOnlyTheScalars) {
    Util::shared()->popupPeriodHours = 5;
    answer(R"({"time": 1234567})");
    Util* util = Util::shared();
    EXPECT_FLOAT_EQ(util->serverTime, 1234567.0f);
    EXPECT_EQ(util->popupPeriodHours, 0);
    EXPECT_EQ(util->versionCode, 7);
    EXPECT_EQ(util->serviceActive, 9);
    EXPECT_EQ(util->youtubeLink, "old-link");
    EXPECT_EQ(util->moreIcon, "old-icon");
    EXPECT_EQ(util->eventInfos.size(), 1u);
    EXPECT_EQ(util->popupInfos.size(), 1u);
    EXPECT_EQ(outcomes_, std::vector<bool>{true});
}

TEST_F(StartupAnswerTest, BlocksThatAreNullEmptyOrPartial) {
    struct Case {
        const char* body;
        int versionCode, serviceActive;
        const char* youtubeLink;
        const char* morePackage;
    };
    const Case cases[] = {
        {R"({"status_info": null, "youtube_info": null, "more_info": null})", 7, 9, "old-link", "old.pkg"},
        {R"({"status_info": {"version_code": 3, "active": null}})", 3, 0, "old-link", "old.pkg"},
        {R"({"status_info": {}})", 0, 0, "old-link", "old.pkg"},
        {R"({"youtube_info": {}, "more_info": {}})", 7, 9, "old-link", "old.pkg"},
        {R"({"youtube_info": {"link": null}, "more_info": {"view_order": 1}})", 7, 9, "", ""},
        {R"({"youtube_info": {"link": "L", "img": "http://h/p/yt.png", "extra": [1]},
             "more_info": {"package": "m.pkg", "icon": "http://h/p/more.png", "apple_id": 5}})",
         7, 9, "L", "m.pkg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        resetState();
        answer(c.body);
        Util* util = Util::shared();
        EXPECT_EQ(util->versionCode, c.versionCode);
        EXPECT_EQ(util->serviceActive, c.serviceActive);
        EXPECT_EQ(util->youtubeLink, c.youtubeLink);
        EXPECT_EQ(util->morePackage, c.morePackage);
        EXPECT_TRUE(CommonRPC::getInstance()->imageQueue.empty());
        EXPECT_EQ(outcomes_.back(), true);
    }
}

TEST_F(StartupAnswerTest, EventsAreFilteredByPictureAndByTheirRest) {
    // e2 rests until 5000 (past at time 6000); e3 rests until 9000 (not yet).
    auto& settings = engine::Settings::shared();
    settings.setFloatForKey(eventSettingsKey(EventInfo{"k2", "", 0, "", "", "", 20.5f}), 5000);
    settings.setFloatForKey(eventSettingsKey(EventInfo{"k3", "", 0, "", "", "", 30}), 9000);
    answer(R"({"time": 6000, "event_info": [
        {"tbl_key":"k0","event_name":"no picture","event_link":"l","img_url":"","btn_text":"b","fix_date":10},
        {"tbl_key":"k1","event_name":"E1","event_link":"l1","img_url":"http://h/e1.png","btn_text":"b1",
         "interval":100,"fix_date":11},
        {"tbl_key":"k2","event_name":"E2","event_link":"l2","img_url":"http://h/e2.png","btn_text":"b2","fix_date":20.5},
        {"tbl_key":"k3","event_name":"E3","event_link":"l3","img_url":"http://h/e3.png","btn_text":"b3","fix_date":30}
    ]})");
    const auto& events = Util::shared()->eventInfos;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event_name, "E1");
    EXPECT_FLOAT_EQ(events[0].interval, 100);
    EXPECT_EQ(events[1].event_name, "E2");
    // The first non-zero stamp met fixes the popup set.
    EXPECT_FLOAT_EQ(Util::shared()->popupSettingTime, 10);
    EXPECT_EQ(eventSettingsKey(events[1]), "event_k2_20.500000");
}

// The key prints the float widened to double with six decimals, as "event_%s_%f" does.
TEST(EventSettingsKeyTest, PrintsTheFixDateLikePercentF) {
    const struct {
        const char* tblKey;
        float fixDate;
        const char* key;
    } cases[] = {
        {"1", 101, "event_1_101.000000"},  {"k", 0.1f, "event_k_0.100000"},
        {"k", -2.5f, "event_k_-2.500000"}, {"big", 1767225600000.0f, "event_big_1767225556992.000000"},
        {"", 0, "event__0.000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eventSettingsKey(EventInfo{c.tblKey, "", 0, "", "", "", c.fixDate}), c.key) << c.tblKey;
    EXPECT_EQ(eventSettingsKey(EventInfo{std::string("a\0b", 3), "", 0, "", "", "", 1}), "event_a_1.000000");
}

TEST_F(StartupAnswerTest, RecordsLackingARequiredStringAreSkippedWithALogLine) {
    answer(R"({"event_info": [
        {"tbl_key":"k1","event_name":"E1","event_link":"l","img_url":"http://h/e1.png"},
        {"tbl_key":"k2","event_name":7,"event_link":"l","img_url":"http://h/e2.png","btn_text":"b"},
        "not an object",
        {"tbl_key":"k3","event_name":"E3","event_link":"l","img_url":"http://h/e3.png","btn_text":"b"}
      ],
      "popup_list": [
        {"package":"p1","img_url":"http://h/","img":"a1.png"},
        {"package":"p2","img_url":"http://h/","img":"a2.png","img_text":"Two"}
      ]})");
    Util* util = Util::shared();
    ASSERT_EQ(util->eventInfos.size(), 1u);
    EXPECT_EQ(util->eventInfos[0].event_name, "E3");
    ASSERT_EQ(util->popupInfos.size(), 1u);
    EXPECT_EQ(util->popupInfos[0].package, "p2");
    EXPECT_EQ(countLog("EVENT RECORD SKIPPED"), 3);
    EXPECT_EQ(countLog("APP RECORD SKIPPED"), 1);
    EXPECT_EQ(outcomes_, std::vector<bool>{true});
}

TEST_F(StartupAnswerTest, AppRecords) {
    answer(R"({"popup_list": [
        {"view_order":2,"package":"p1","img_url":"http://h/","img":"a1.png","img_text":"One","fix_date":40},
        {"package":"p2","apple_id":"id2","img_url":"http://h/","img":"","img_text":"dropped"},
        {"package":"p3","apple_id":"id3","img_url":"http://h/","img":"a2.png","img_text":"Three"}
    ]})");
    const auto& apps = Util::shared()->popupInfos;
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].view_order, 2);
    EXPECT_EQ(apps[0].apple_id, "p1");
    EXPECT_EQ(apps[1].apple_id, "id3");
    EXPECT_FLOAT_EQ(Util::shared()->popupSettingTime, 40);
    // The rotation starts over for a new popup set.
    EXPECT_EQ(engine::Settings::shared().getIntegerForKey("popup_index", -1), 0);
    EXPECT_FLOAT_EQ(engine::Settings::shared().getFloatForKey("popup_setting_time", -1), 40);
}

TEST_F(StartupAnswerTest, PresentEmptyArraysEmptyTheListsAbsentOnesKeepThem) {
    answer(R"({"event_info": []})");
    EXPECT_TRUE(Util::shared()->eventInfos.empty());
    EXPECT_EQ(Util::shared()->popupInfos.size(), 1u);
    answer(R"({"popup_list": [], "event_info": null})");
    EXPECT_TRUE(Util::shared()->popupInfos.empty());
}

TEST_F(StartupAnswerTest, ASecondAnswerReplacesTheListsButNotThePopupSet) {
    answer(
        R"({"popup_list": [{"package":"p1","img_url":"http://h/","img":"a1.png","img_text":"","fix_date":40}]})");
    answer(
        R"({"popup_list": [{"package":"p2","img_url":"http://h/","img":"a2.png","img_text":"","fix_date":50}]})");
    ASSERT_EQ(Util::shared()->popupInfos.size(), 1u);
    EXPECT_EQ(Util::shared()->popupInfos[0].package, "p2");
    EXPECT_FLOAT_EQ(Util::shared()->popupSettingTime, 40);
    EXPECT_EQ(outcomes_, (std::vector<bool>{true, true}));
}

// An answer that is not a JSON object is a failed exchange: nothing is stored, and the caller hears false
// (the main menu then shows the network notice, not the maintenance one).
TEST_F(StartupAnswerTest, BodiesThatAreNoData) {
    struct Case {
        std::string body;
        bool outcome;
    };
    const Case cases[] = {
        {"", false},
        {"{", false},
        {"{}", false},
        {"\xEF\xBB\xBF{}", false},
        {"not json at all", false},
        {"<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>", false},
        {R"({"time": 5, "status_info": {"active": 1, "version_c)", false}, // cut short
        {R"({"time": 5,})", false},
        {R"({"time": 1e400, "status_info": {"active": 1}})", false}, // beyond the double range
        {"[1, 2, 3]", false},
        {R"([{"status_info": {"active": 1}}])", false},
        {"\"text\"", false},
        {"12345", false},
        {std::string(100000, '['), false},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{\"time\": 5}", false}, // only one mark is skipped
        {R"({"popup_period": "x", "time": "soon", "status_info": [1]})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 40));
        resetState();
        answer(c.body);
        EXPECT_EQ(outcomes_, std::vector<bool>{c.outcome});
        EXPECT_EQ(Util::shared()->versionCode, 7);
        EXPECT_EQ(Util::shared()->eventInfos.size(), 1u);
        EXPECT_GE(countLog(">>>>> onHttpInitResultData , RPC_RESULT : "), 1);
    }
}

// RFC 8259 lets a reader ignore a UTF-8 byte-order mark before the JSON text: such an answer reads normally.
TEST_F(StartupAnswerTest, AByteOrderMarkBeforeTheAnswerIsSkipped) {
    answer("\xEF\xBB\xBF"
           R"({"time": 99, "status_info": {"active": 1, "version_code": 3},
        "youtube_info": {"link": "L", "img": "http://h/p/yt.png"}})");
    Util* util = Util::shared();
    EXPECT_FLOAT_EQ(util->serverTime, 99);
    EXPECT_EQ(util->serviceActive, 1);
    EXPECT_EQ(util->versionCode, 3);
    EXPECT_EQ(util->youtubeLink, "L");
    EXPECT_EQ(outcomes_, std::vector<bool>{true});
}

// Over loopback: the request, the HTTP failures, and the order in which pictures are fetched.
TEST_F(NetTest, StartupRequestAndHttpOutcomes) {
    int status = 200;
    std::string body;
    LoopbackServer server([&](const httplib::Request& request, httplib::Response& response) {
        if (request.method == "GET")
            response.set_content(pngBytes(), "image/png");
        else {
            response.status = status;
            response.set_content(body, "application/json");
        }
    });
    AppConfig::shared().serviceBaseUrl = server.base() + "/";
    engine::Settings::shared().setIntegerForKey("is_korean", 1);

    // HTTP 500: false, nothing stored.
    status = 500;
    body = R"({"time": 99})";
    startExchange();
    pump();
    EXPECT_EQ(outcomes_, std::vector<bool>{false});
    EXPECT_FLOAT_EQ(Util::shared()->serverTime, 0);

    // A full answer: the pictures come one at a time, in queue order.
    status = 200;
    const std::string b = server.base();
    body = R"({"time": 10, "youtube_info": {"link": "L", "img": ")" + b + R"(/p/yt.png"},
               "more_info": {"package": "m", "icon": ")" +
           b + R"(/p/more.png"},
               "event_info": [{"tbl_key":"k","event_name":"E","event_link":"l","img_url":")" +
           b +
           R"(/p/e1.png","btn_text":"b"}],
               "popup_list": [{"package":"p","img_url":")" +
           b + R"(/p/","img":"a1.png","img_text":"A"}]})";
    startExchange();
    pump();
    EXPECT_EQ(outcomes_, (std::vector<bool>{false, true}));
    const std::vector<Received> got = server.received();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[1].path, "/rpc/mobile/other/main/init/v2");
    EXPECT_EQ(got[1].body, "os=android&package_name=" + Util::shared()->getPackageID() + "&language=korean");
    EXPECT_EQ(server.paths("GET"),
              (std::vector<std::string>{"/p/yt.png", "/p/more.png", "/p/e1.png", "/p/a1.png"}));

    // No server at all: false.
    AppConfig::shared().serviceBaseUrl = "http://127.0.0.1:1";
    startExchange();
    pump();
    EXPECT_EQ(outcomes_.back(), false);
}

} // namespace
} // namespace nettest
