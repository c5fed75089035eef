#include "NetFixture.hpp"

#include "engine/base/Log.hpp"
#include "net/StartupAnswer.hpp"
#include "support/Files.hpp"
#include "support/TraceLines.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <regex>
#include <sstream>

namespace nettest {
namespace {

// ---- The parse: answer bodies to answer values, with no state around them.

std::string number(float value) {
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : "?";
}

// The answer as one line, so a failing case shows what was read: "-" for a block or list it does not carry.
std::string describe(const std::optional<StartupAnswer>& answer) {
    if (!answer)
        return "no answer";
    std::ostringstream out;
    out << "period=" << answer->popupPeriodHours << " time=" << number(answer->serverTime) << " status=";
    if (answer->status)
        out << answer->status->versionCode << "/" << answer->status->serviceActive;
    else
        out << "-";
    out << " youtube=";
    if (answer->youtube)
        out << "(" << answer->youtube->link << "," << answer->youtube->image << ")";
    else
        out << "-";
    out << " more=";
    if (answer->more)
        out << "(" << answer->more->package << "," << answer->more->icon << ")";
    else
        out << "-";
    out << " events=";
    if (answer->events) {
        out << "[";
        for (const EventInfo& e : *answer->events)
            out << "(" << e.tbl_key << "," << e.event_name << "," << number(e.interval) << "," << e.event_link
                << "," << e.img_url << "," << e.btn_text << "," << number(e.fix_date) << ")";
        out << "]";
    } else {
        out << "-";
    }
    out << " apps=";
    if (answer->apps) {
        out << "[";
        for (const PopupInfo& a : *answer->apps)
            out << "(" << a.view_order << "," << a.package << "," << a.apple_id << "," << a.img_text << ","
                << a.img_url << "," << a.img << "," << number(a.fix_date) << ")";
        out << "]";
    } else {
        out << "-";
    }
    return out.str();
}

// What an answer with none of the blocks reads as, after these scalars.
std::string bare(const char* scalars) {
    return std::string(scalars) + " status=- youtube=- more=- events=- apps=-";
}

struct ParseCase {
    std::string body;
    std::string expected; // describe() of the answer
};

// The parse touches no state: Util and the picture queue stay as they were.
std::optional<StartupAnswer> parseAlone(const std::string& body) {
    const Util before = *Util::shared();
    const std::size_t queued = CommonRPC::getInstance()->imageQueue.size();
    std::optional<StartupAnswer> answer = parseStartupAnswer(body);
    const Util& after = *Util::shared();
    EXPECT_EQ(after.serverTime, before.serverTime);
    EXPECT_EQ(after.popupSettingTime, before.popupSettingTime);
    EXPECT_EQ(after.versionCode, before.versionCode);
    EXPECT_EQ(after.eventInfos.size(), before.eventInfos.size());
    EXPECT_EQ(CommonRPC::getInstance()->imageQueue.size(), queued);
    return answer;
}

template <std::size_t N> void expectParses(const ParseCase (&cases)[N]) {
    for (const ParseCase& c : cases)
        EXPECT_EQ(describe(parseAlone(c.body)), c.expected) << "body: " << c.body.substr(0, 120);
}

TEST(StartupAnswerParse, ScalarsAndBlocks) {
    const ParseCase cases[] = {
        {R"({"time": 1234567})", bare("period=0 time=1234567")},
        {R"({"popup_period": 24, "review_period": 3, "time": 1767225600000})",
         bare("period=24 time=1767225556992")},
        {R"({"popup_period": 1e12, "time": -2.5})", bare("period=2147483647 time=-2.5")},
        {R"({"popup_period": -1e12})", bare("period=-2147483648 time=0")},
        {R"({"popup_period": 2.9, "time": null})", bare("period=2 time=0")},
        {R"({"popup_period": "x", "time": "soon", "status_info": [1]})", bare("period=0 time=0")},
        {R"({"status_info": null, "youtube_info": null, "more_info": null})", bare("period=0 time=0")},
        {R"({"status_info": {"version_code": 3, "active": null}})",
         "period=0 time=0 status=3/0 youtube=- more=- events=- apps=-"},
        {R"({"status_info": {"use_banner": 1, "language": "ko"}})",
         "period=0 time=0 status=0/0 youtube=- more=- events=- apps=-"},
        {R"({"youtube_info": {}, "more_info": {}})", bare("period=0 time=0")},
        {R"({"youtube_info": "x", "more_info": [1]})", bare("period=0 time=0")},
        {R"({"youtube_info": {"link": null}, "more_info": {"view_order": 1}})",
         "period=0 time=0 status=- youtube=(,) more=(,) events=- apps=-"},
        {R"({"youtube_info": {"link": "L", "img": "http://h/p/yt.png", "extra": [1]},
             "more_info": {"package": "m.pkg", "icon": "http://h/p/more.png", "apple_id": 5}})",
         "period=0 time=0 status=- youtube=(L,http://h/p/yt.png) more=(m.pkg,http://h/p/more.png) events=- "
         "apps=-"},
        // RFC 8259 lets a reader ignore a UTF-8 byte-order mark before the JSON text.
        {"\xEF\xBB\xBF"
         R"({"time": 99, "status_info": {"active": 1, "version_code": 3}})",
         "period=0 time=99 status=3/1 youtube=- more=- events=- apps=-"},
    };
    expectParses(cases);
}

TEST(StartupAnswerParse, Records) {
    const ParseCase cases[] = {
        {R"({"event_info": []})", "period=0 time=0 status=- youtube=- more=- events=[] apps=-"},
        {R"({"event_info": null, "popup_list": []})",
         "period=0 time=0 status=- youtube=- more=- events=- apps=[]"},
        {R"({"event_info": {}, "popup_list": "x"})", bare("period=0 time=0")},
        // Every record that can be built stays, in order, also one without a picture (the store leaves it
        // out).
        {R"({"event_info": [
            {"tbl_key":"k0","event_name":"E0","event_link":"l0","img_url":"","btn_text":"b0","fix_date":10},
            {"tbl_key":"k1","event_name":"E1","event_link":"l1","img_url":"http://h/e1.png","btn_text":"b1",
             "interval":100,"fix_date":20.5,"extra":null}]})",
         "period=0 time=0 status=- youtube=- more=- "
         "events=[(k0,E0,0,l0,,b0,10)(k1,E1,100,l1,http://h/e1.png,b1,"
         "20.5)] apps=-"},
        // apple_id falls back to the package when it is absent or not a string.
        {R"({"popup_list": [
            {"view_order":2,"package":"p1","img_url":"http://h/","img":"a1.png","img_text":"One","fix_date":40},
            {"package":"p2","apple_id":"id2","img_url":"http://h/","img":"","img_text":"Two"},
            {"package":"p3","apple_id":5,"img_url":"","img":"a3.png","img_text":"Three","view_order":"x"}]})",
         "period=0 time=0 status=- youtube=- more=- events=- "
         "apps=[(2,p1,p1,One,http://h/,a1.png,40)(0,p2,id2,Two,"
         "http://h/,,0)(0,p3,p3,Three,,a3.png,0)]"},
        // A record lacking a required string, or holding a non-string there, is left out.
        {R"({"event_info": [
            {"tbl_key":"k1","event_name":"E1","event_link":"l","img_url":"http://h/e1.png"},
            {"tbl_key":"k2","event_name":7,"event_link":"l","img_url":"http://h/e2.png","btn_text":"b"},
            "not an object",
            {"tbl_key":"k3","event_name":"E3","event_link":"l","img_url":"http://h/e3.png","btn_text":"b"}],
          "popup_list": [
            {"package":"p1","img_url":"http://h/","img":"a1.png"},
            {"package":"p2","img_url":"http://h/","img":"a2.png","img_text":"Two"}]})",
         "period=0 time=0 status=- youtube=- more=- events=[(k3,E3,0,l,http://h/e3.png,b,0)] "
         "apps=[(0,p2,p2,Two,http://h/,a2.png,0)]"},
    };
    expectParses(cases);
}

// An answer that is not a JSON object holds no start-up data.
TEST(StartupAnswerParse, BodiesThatAreNoData) {
    const ParseCase cases[] = {
        {"", "no answer"},
        {"{", "no answer"},
        {"{}", "no answer"}, // two bytes: too short to be data
        {"\xEF\xBB\xBF{}", "no answer"},
        {"not json at all", "no answer"},
        {"<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>",
         "no answer"},
        {R"({"time": 5, "status_info": {"active": 1, "version_c)", "no answer"}, // cut short
        {R"({"time": 5,})", "no answer"},
        {R"({"time": 1e400, "status_info": {"active": 1}})", "no answer"}, // beyond the double range
        {"[1, 2, 3]", "no answer"},
        {R"([{"status_info": {"active": 1}}])", "no answer"},
        {"\"text\"", "no answer"},
        {"12345", "no answer"},
        {std::string(100000, '['), "no answer"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{\"time\": 5}", "no answer"},         // only one mark is skipped
        {std::string("{\"time\": 5}\0{", 13), bare("period=0 time=5")}, // read up to a NUL
        {" { } ", bare("period=0 time=0")},
    };
    expectParses(cases);
}

// The parse's log lines, each once, in the order of the answer: the trace holds them.
TEST(StartupAnswerParse, WhatIsLeftOutIsLogged) {
    test::TraceRecorder trace;
    parseAlone(R"({"popup_period": "x", "status_info": 1, "event_info": [
        {"tbl_key":"k1","event_name":"E1","event_link":"l","img_url":"u"},
        {"tbl_key":"k2","event_name":"E2","event_link":"l","img_url":"u","btn_text":"b","fix_date":"soon"}],
        "popup_list": {}})");
    parseAlone(
        R"({"popup_list": [7, {"package":"p","img_url":"u","img":"i","img_text":"t","view_order":[]}]})");
    parseAlone("[1]");
    parseAlone("{\"time\":");
    std::vector<std::string> texts;
    for (const auto& event : test::parsedEvents(trace.lines, "log"))
        texts.push_back(event["text"].GetString());
    // Each line names the record and the key by their JSON path, as the answer checker does.
    const std::vector<std::string> expected = {
        "____ onHttpInitResultData, NOT A NUMBER :: popup_period: a string, expected a number",
        "____ onHttpInitResultData, NOT AN OBJECT :: status_info: a number, expected an object",
        "____ onHttpInitResultData, EVENT RECORD SKIPPED :: event_info[0].btn_text: missing",
        "____ onHttpInitResultData, NOT A NUMBER :: event_info[1].fix_date: a string, expected a number",
        "____ onHttpInitResultData, NOT AN ARRAY :: popup_list: an object, expected an array",
        "____ onHttpInitResultData, APP RECORD SKIPPED :: popup_list[0]: a number, expected an object",
        "____ onHttpInitResultData, NOT A NUMBER :: popup_list[1].view_order: an array, expected a number",
        "____ onHttpInitResultData, NOT AN OBJECT",
        "____ onHttpInitResultData, NOT JSON :: offset 8",
    };
    EXPECT_EQ(texts, expected);
}

// The tbl_key goes into a settings key: up to kMaxEventKeyBytes it is taken, beyond that the record is left
// out with one log line, whatever else it holds.
TEST(StartupAnswerParse, AnEventKeyIsBounded) {
    const std::size_t sizes[] = {
        0, 1, kMaxEventKeyBytes - 1, kMaxEventKeyBytes, kMaxEventKeyBytes + 1, 4096, std::size_t{1} << 20};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        test::TraceRecorder trace;
        const std::string key(size, 'k');
        const std::optional<StartupAnswer> answer =
            parseAlone(R"({"event_info": [{"tbl_key":")" + key +
                       R"(","event_name":"E","event_link":"l","img_url":"u","btn_text":"b","fix_date":"x"},
                          {"tbl_key":"next","event_name":"N","event_link":"l","img_url":"u","btn_text":"b"}]})");
        ASSERT_TRUE(answer && answer->events);
        const bool taken = size <= kMaxEventKeyBytes;
        ASSERT_EQ(answer->events->size(), taken ? 2u : 1u);
        if (taken) {
            EXPECT_EQ(answer->events->front().tbl_key, key);
        }
        EXPECT_EQ(answer->events->back().tbl_key, "next");
        const auto logs = test::parsedEvents(trace.lines, "log");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0]["text"].GetString(),
                  taken ? std::string(
                              "____ onHttpInitResultData, NOT A NUMBER :: event_info[0].fix_date: a string, "
                              "expected a number")
                        : "____ onHttpInitResultData, EVENT RECORD SKIPPED :: event_info[0].tbl_key: " +
                              std::to_string(size) + " bytes, longer than 256");
    }
}

// A list costs memory for the records it holds, not for its elements: 100,000 elements that are no
// records reserved room for 100,000 records (about 17 MB) before.
TEST(StartupAnswerParse, ElementsThatAreNoRecordsReserveNoRoom) {
    std::string zeros = "0";
    for (int i = 1; i < 100000; ++i)
        zeros += ",0";
    const std::optional<StartupAnswer> answer =
        parseStartupAnswer(R"({"event_info": [)" + zeros + R"(], "popup_list": [)" + zeros + "]}");
    ASSERT_TRUE(answer && answer->events && answer->apps);
    EXPECT_TRUE(answer->events->empty());
    EXPECT_LE(answer->events->capacity(), 64u);
    EXPECT_LE(answer->apps->capacity(), 64u);
}

// Read over the lists of an earlier answer (whose memory the game reuses), an answer gives the records a
// fresh reading gives: nothing of the earlier records stays, whether the new list is shorter or longer, and
// whatever records in between do not read. A list the answer does not carry keeps its storage.
TEST(StartupAnswerParse, ReadOverAnEarlierAnswerTheRecordsAreTheSame) {
    std::string earlierBody = R"({"event_info": [)";
    std::string earlierApps = R"(], "popup_list": [)";
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i) + " of an earlier answer, long enough to be on the heap";
        earlierBody += std::string(i ? "," : "") + R"({"tbl_key":"old)" + n + R"(","event_name":"old)" + n +
                       R"(","event_link":"old)" + n + R"(","img_url":"old)" + n + R"(","btn_text":"old)" + n +
                       R"(","interval":99,"fix_date":98})";
        earlierApps += std::string(i ? "," : "") + R"({"package":"old)" + n + R"(","apple_id":"old)" + n +
                       R"(","img_text":"old)" + n + R"(","img_url":"old)" + n + R"(","img":"old)" + n +
                       R"(","view_order":97,"fix_date":96})";
    }
    earlierBody += earlierApps + "]}";
    const std::string bodies[] = {
        // Fewer records than the earlier answer, without the optional fields.
        R"({"event_info": [{"tbl_key":"k","event_name":"E","event_link":"l","img_url":"","btn_text":"b"}],
            "popup_list": [{"package":"p","img_url":"u","img":"a.png","img_text":"t"}]})",
        // Records that do not read between those that do, and more records than the earlier answer.
        R"({"event_info": [
            {"tbl_key":"k1","event_name":"E1","event_link":"l1","img_url":"http://h/e1.png"},
            {"tbl_key":"k2","event_name":"E2","event_link":"l2","img_url":"http://h/e2.png","btn_text":"b2"},
            7,
            {"tbl_key":"k3","event_name":"E3","event_link":"l3","img_url":"http://h/e3.png","btn_text":"b3",
             "interval":5},
            {"tbl_key":"k4","event_name":"E4","event_link":"l4","img_url":"","btn_text":"b4","fix_date":1},
            {"tbl_key":"k5","event_name":"E5","event_link":"l5","img_url":"","btn_text":"b5"}],
          "popup_list": [
            {"package":"p1","apple_id":3,"img_url":"http://h/","img":"a1.png","img_text":"One"},
            {"package":"p2","img_url":"http://h/","img":"a2.png"},
            {"package":"p3","img_url":"http://h/","img":"a3.png","img_text":"Three","view_order":2},
            {"package":"p4","img_url":"http://h/","img":"a4.png","img_text":"Four"},
            {"package":"p5","img_url":"http://h/","img":"a5.png","img_text":"Five"}]})",
        R"({"event_info": [], "popup_list": [0, 0]})",
    };
    for (const std::string& body : bodies) {
        std::optional<StartupAnswer> earlier = parseStartupAnswer(earlierBody);
        ASSERT_TRUE(earlier && earlier->events && earlier->apps);
        const std::string fresh = describe(parseStartupAnswer(body));
        EXPECT_EQ(describe(parseStartupAnswer(body, AnswerStorage{&*earlier->events, &*earlier->apps})),
                  fresh)
            << "body: " << body.substr(0, 120);
        EXPECT_TRUE(earlier->events->empty());
        EXPECT_TRUE(earlier->apps->empty());
    }
    std::optional<StartupAnswer> earlier = parseStartupAnswer(earlierBody);
    ASSERT_TRUE(earlier && earlier->events && earlier->apps);
    for (const char* body : {R"({"time": 5})", R"({"event_info": null, "popup_list": "x"})", "[1]", "{"}) {
        parseStartupAnswer(body, AnswerStorage{&*earlier->events, &*earlier->apps});
        EXPECT_EQ(earlier->events->size(), 3u) << body;
        EXPECT_EQ(earlier->apps->size(), 3u) << body;
    }
}

// ---- The stored answer: what an answer changes in Util, the settings and the picture queue.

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

// A block the answer carries overwrites what it sets (a null value inside reads as 0 or ""); a block that is
// null or empty leaves it alone.
TEST_F(StartupAnswerTest, BlocksOverwriteOnlyWhenTheAnswerCarriesThem) {
    struct Case {
        const char* body;
        int versionCode, serviceActive;
        const char* youtubeLink;
        const char* morePackage;
    };
    const Case cases[] = {
        {R"({"status_info": null, "youtube_info": null, "more_info": null})", 7, 9, "old-link", "old.pkg"},
        {R"({"status_info": {"version_code": 3, "active": null}})", 3, 0, "old-link", "old.pkg"},
        {R"({"youtube_info": {}, "more_info": {}})", 7, 9, "old-link", "old.pkg"},
        {R"({"youtube_info": {"link": null}, "more_info": {"view_order": 1}})", 7, 9, "", ""},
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
        EXPECT_EQ(outcomes_, std::vector<bool>{true});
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
// (the main menu then shows the network notice, not the maintenance one). Which bodies those are is the
// parse's table below.
TEST_F(StartupAnswerTest, BodiesThatAreNoDataFailTheExchangeAndStoreNothing) {
    struct Case {
        std::string body;
        bool outcome;
    };
    const Case cases[] = {
        {"", false},
        {"{}", false},
        {"<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>", false},
        {R"([{"status_info": {"active": 1}}])", false},
        {R"({"popup_period": "x", "time": "soon", "status_info": [1]})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 40));
        resetState();
        answer(c.body);
        EXPECT_EQ(outcomes_, std::vector<bool>{c.outcome});
        EXPECT_EQ(Util::shared()->versionCode, 7);
        EXPECT_EQ(Util::shared()->eventInfos.size(), 1u);
        EXPECT_TRUE(CommonRPC::getInstance()->imageQueue.empty());
        EXPECT_EQ(countLog(">>>>> onHttpInitResultData , RPC_RESULT : "), 1);
    }
}

// Once this process has had an answer, a later exchange (a language switch, the return from a round) whose
// body holds none keeps the data it has and carries on: the pictures still queued are fetched and the caller
// hears true. A body of 2 bytes or fewer is no data at any exchange.
TEST_F(StartupAnswerTest, AfterAnAnswerABodyThatHoldsNoneKeepsTheDataAndCarriesOn) {
    struct Case {
        std::string body;
        bool outcome;
    };
    const Case cases[] = {
        {"<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>", true},
        {R"([{"status_info": {"active": 1}}])", true},
        {R"({"time": 12, "status_info": {"active")", true},
        {"{}", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 40));
        resetState();
        answer(R"({"time": 5, "status_info": {"active": 1, "version_code": 3}})");
        ASSERT_EQ(outcomes_, std::vector<bool>{true});
        CommonRPC::getInstance()->imageQueue.push_back("http://127.0.0.1:1/left/e1.png"); // e1.png is cached
        answer(c.body);
        EXPECT_EQ(outcomes_, (std::vector<bool>{true, c.outcome}));
        EXPECT_EQ(Util::shared()->versionCode, 3);
        EXPECT_EQ(Util::shared()->serviceActive, 1);
        EXPECT_FLOAT_EQ(Util::shared()->serverTime, 5);
        EXPECT_EQ(Util::shared()->eventInfos.size(), 1u);
        EXPECT_EQ(CommonRPC::getInstance()->imageQueue.empty(), c.outcome);
        EXPECT_EQ(countLog("ANSWER IGNORED"), c.outcome ? 1 : 0);
    }
}

// The event's tbl_key becomes part of a settings key once the child has dealt with the event: a key of
// megabytes made every later flush write megabytes (or fail past what the store reads back). Such an event
// is not listed.
TEST_F(StartupAnswerTest, AnEventWithAnOverlongKeyNeverReachesTheList) {
    answer(R"({"event_info": [
        {"tbl_key":")" +
           std::string(1 << 20, 'k') + R"(","event_name":"long","event_link":"l",
         "img_url":"http://h/e1.png","btn_text":"b"},
        {"tbl_key":"k2","event_name":"E2","event_link":"l","img_url":"http://h/e2.png","btn_text":"b"}]})");
    const auto& events = Util::shared()->eventInfos;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event_name, "E2");
    EXPECT_EQ(countLog("EVENT RECORD SKIPPED :: event_info[0].tbl_key: 1048576 bytes, longer than 256"), 1);
    EXPECT_EQ(outcomes_, std::vector<bool>{true});
}

// The answer's log line: whole for the answers the sample service gives (its longest port in the URLs), and
// for any answer up to the log's bound; the start of a longer one, with its length, however long it is.
// The answer itself is read whole either way.
TEST_F(StartupAnswerTest, TheAnswersLogLineIsBounded) {
    const std::string prefix = ">>>>> onHttpInitResultData , RPC_RESULT : ";
    std::vector<std::string> bodies;
    for (const char* file : {"startup_ko.json", "startup_en.json"}) {
        rapidjson::Document answer;
        answer.Parse(test::readFile(std::string(HABIT_ASSETS_DIR) + "/sample-service/" + file).c_str());
        ASSERT_TRUE(answer.IsObject());
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        answer.Accept(writer);
        std::string body(buffer.GetString(), buffer.GetSize());
        for (std::size_t at = body.find("{base}"); at != std::string::npos; at = body.find("{base}", at))
            body.replace(at, 6, "http://127.0.0.1:65535");
        bodies.push_back(body);
    }
    // An object of `size` bytes: the answer with only "time" and a long member the client ignores.
    auto answerOfSize = [](std::size_t size) {
        const std::string start = R"({"time":5,"pad":")", end = R"("})";
        return start + std::string(size - start.size() - end.size(), 'p') + end;
    };
    // Their pictures are cached, so the exchange ends at once.
    for (const auto& picture :
         std::filesystem::directory_iterator(std::string(HABIT_ASSETS_DIR) + "/sample-service/pictures"))
        writeCacheFile(picture.path().filename().string());
    const std::size_t lineBound = engine::kMaxLogTextBytes - prefix.size();
    for (std::size_t size : {std::size_t{100}, lineBound - 1, lineBound, lineBound + 1, std::size_t{1} << 20,
                             std::size_t{16} << 20})
        bodies.push_back(answerOfSize(size));

    for (const std::string& body : bodies) {
        SCOPED_TRACE(body.size());
        resetState();
        answer(body);
        EXPECT_EQ(outcomes_, std::vector<bool>{true});
        const std::string line = prefix + body;
        const std::string expected = line.size() <= engine::kMaxLogTextBytes
                                         ? line
                                         : line.substr(0, engine::kMaxLogTextBytes) + "\xE2\x80\xA6 (" +
                                               std::to_string(line.size()) + " bytes)";
        std::vector<std::string> texts;
        for (const auto& event : test::parsedEvents(trace_, "log"))
            if (std::string(event["text"].GetString()).rfind(prefix, 0) == 0)
                texts.push_back(event["text"].GetString());
        EXPECT_EQ(texts, std::vector<std::string>{expected});
    }
    EXPECT_LT(bodies[0].size() + prefix.size(), engine::kMaxLogTextBytes);
    EXPECT_LT(bodies[1].size() + prefix.size(), engine::kMaxLogTextBytes);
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
    // Each request, the pictures' too, says what it is: the game, its version and its platform.
    EXPECT_TRUE(
        std::regex_match(CommonRPC::userAgent(), std::regex(R"(habitgame/[0-9]+(\.[0-9]+)* \(Linux\))")))
        << CommonRPC::userAgent();
    for (const Received& request : got)
        EXPECT_EQ(request.userAgent, CommonRPC::userAgent()) << request.path;

    // No server at all: false.
    AppConfig::shared().serviceBaseUrl = "http://127.0.0.1:1";
    startExchange();
    pump();
    EXPECT_EQ(outcomes_.back(), false);
}

} // namespace
} // namespace nettest
