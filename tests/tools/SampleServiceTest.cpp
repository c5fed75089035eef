/*
 * Runs the sample service inside the test process on a free loopback port and talks to it over
 * HTTP, as the game would. The fixture gives each test a temporary data folder, a started service
 * and a client, and takes them down in reverse. The tests after the fixture's own set up their
 * services by hand, because they vary the answer files, the folders or the port. In each case the
 * data is set before start, and the port and base address are read after it. One test runs the
 * stand-alone program through a pipe instead.
 */
#include "sample-service/SampleService.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

const char* const kInit = "/rpc/mobile/other/main/init/v2";
const std::string kAssetData = std::string(HABIT_ASSETS_DIR) + "/sample-service";

// Splits at each newline and drops whatever follows the last one, so "a\nb" gives just "a". A
// report written without its closing newline is therefore missing from the result and fails the
// count.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

class SampleServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the XXXXXX in place, so the pattern has to be a writable array and
        // not a pointer to a literal. The unique name keeps parallel runs apart.
        char pattern[] = "/tmp/habit-service-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The committed answers, and pictures of our own so the test does not depend on the drawn ones.
        fs::create_directories(dir_ / "data/pictures");
        // The answers keep their file names, by which the service finds them in its data folder.
        for (const char* answer : {"startup_ko.json", "startup_en.json"})
            fs::copy_file(kAssetData + "/" + answer, dir_ / "data" / answer);
        // The explicit length of 9 keeps the final zero byte: eight signature bytes plus one.
        // Without it the string would end at that zero, and the later comparison could not show
        // that binary content survives. Only app_1.png is created, so app_2.png can stand for an
        // allowed name with no file.
        std::ofstream(dir_ / "data/pictures/app_1.png", std::ios::binary)
            << std::string("\x89PNG\r\n\x1a\n\0", 9);
        service_.setDataDir((dir_ / "data").string());
        service_.setReportsFile((dir_ / "reports.jsonl").string());
        // Port 0 asks for any free port. The client below needs the real number, so it is created
        // only after start has succeeded.
        ASSERT_TRUE(service_.start(0)) << service_.lastError();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", service_.port());
        client_->set_url_encode(false); // send hostile paths exactly as written
        // A service that hangs turns into a failed result after five seconds instead of blocking
        // the whole run.
        client_->set_read_timeout(5, 0);
    }
    // The client goes first so that no connection is open when the service stops, and the folder
    // goes last because the running service reads and writes in it. GoogleTest also calls this
    // after a failed SetUp, when client_ may still be null; resetting it is then harmless.
    void TearDown() override {
        client_.reset();
        service_.stop();
        fs::remove_all(dir_);
    }

    // Posts a form body to the startup route and parses the reply. When no reply comes, the
    // document returned is null, so callers assert IsObject() before they look up members.
    rapidjson::Document startup(const std::string& body) {
        rapidjson::Document doc;
        auto result = client_->Post(kInit, body, "application/x-www-form-urlencoded");
        EXPECT_TRUE(result);
        if (!result)
            return doc;
        EXPECT_EQ(result->status, 200);
        // The answer files hold "{base}" where the service's own address belongs; one left in the
        // reply means a place was not filled in.
        EXPECT_EQ(result->body.find("{base}"), std::string::npos);
        doc.Parse(result->body.c_str());
        EXPECT_FALSE(doc.HasParseError());
        return doc;
    }

    fs::path dir_;
    SampleService service_;
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(SampleServiceTest, StartupAnswerFollowsTheLanguageAndNamesThisServer) {
    // A body that names no language gets the English answer, so a client that sends nothing useful
    // still receives a complete reply.
    const struct {
        std::string body;
        const char* language;
    } cases[] = {
        {"os=android&package_name=com.example.habit&language=korean", "ko"},
        {"os=android&package_name=com.example.habit&language=english", "en"},
        {"os=android&package_name=com.example.habit", "en"},
        {"", "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const rapidjson::Document doc = startup(c.body);
        // Looking up a member of a value that is no object trips an assertion inside rapidjson, so
        // the test has to leave here first.
        ASSERT_TRUE(doc.IsObject());
        EXPECT_STREQ(doc["status_info"]["language"].GetString(), c.language);
        EXPECT_EQ(doc["status_info"]["version_code"].GetInt(), 1);
        EXPECT_EQ(doc["status_info"]["active"].GetInt(), 1);
        EXPECT_TRUE(doc["time"].IsNumber());
        EXPECT_TRUE(doc["popup_period"].IsInt());
        EXPECT_EQ(doc["youtube_info"]["img"].GetString(), service_.baseUrl() + "/pictures/youtube.png");
        EXPECT_EQ(doc["more_info"]["icon"].GetString(), service_.baseUrl() + "/pictures/more_apps.png");
        // The counts are exact for both languages: adding or removing an event or an app in the
        // committed answers means changing the numbers here too.
        ASSERT_EQ(doc["event_info"].Size(), 2u);
        for (const auto& event : doc["event_info"].GetArray()) {
            for (const char* key : {"tbl_key", "event_name", "event_link", "img_url", "btn_text"})
                EXPECT_TRUE(event[key].IsString()) << key;
            EXPECT_TRUE(event["interval"].IsNumber());
            EXPECT_TRUE(event["fix_date"].IsNumber());
        }
        ASSERT_EQ(doc["popup_list"].Size(), 3u);
        for (const auto& app : doc["popup_list"].GetArray()) {
            for (const char* key : {"package", "apple_id", "img_text", "img_url", "img"})
                EXPECT_TRUE(app[key].IsString()) << key;
            EXPECT_TRUE(app["view_order"].IsInt());
            EXPECT_TRUE(app["fix_date"].IsNumber());
            // For an app, img_url is just the folder and "img" holds the file name; the two are
            // joined to get the picture's address.
            EXPECT_EQ(app["img_url"].GetString(), service_.baseUrl() + "/pictures/");
        }
    }
}

// Each language's answer names the pictures drawn for it: the event posters carry text in that language.
TEST_F(SampleServiceTest, EveryPictureTheAnswersNameIsOneOfTheDrawnPictures) {
    for (const char* language : {"korean", "english"}) {
        // The Korean posters have no suffix: event_1.png for Korean, event_1_en.png for English.
        // The other pictures are shared by both languages.
        const std::string suffix = std::string(language) == "korean" ? "" : "_en";
        const std::set<std::string> drawn = {"youtube.png",
                                             "more_apps.png",
                                             "event_1" + suffix + ".png",
                                             "event_2" + suffix + ".png",
                                             "app_1.png",
                                             "app_2.png",
                                             "app_3.png"};
        // This looks in the committed assets and not in the fixture's folder, which holds a single
        // made-up picture.
        for (const std::string& name : drawn)
            EXPECT_TRUE(fs::exists(kAssetData + "/pictures/" + name)) << name;
        const rapidjson::Document doc = startup(std::string("language=") + language);
        ASSERT_TRUE(doc.IsObject());
        std::set<std::string> named;
        const std::string prefix = service_.baseUrl() + "/pictures/";
        // Cuts the service's address off a picture URL, so base + "/pictures/event_1.png" is kept
        // as "event_1.png". The assertion leaves only the lambda: a URL with another prefix is
        // reported, its name is not added, and the final comparison still runs.
        auto add = [&](const std::string& url) {
            ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
            named.insert(url.substr(prefix.size()));
        };
        add(doc["youtube_info"]["img"].GetString());
        add(doc["more_info"]["icon"].GetString());
        for (const auto& event : doc["event_info"].GetArray())
            add(event["img_url"].GetString());
        for (const auto& app : doc["popup_list"].GetArray())
            add(std::string(app["img_url"].GetString()) + app["img"].GetString());
        // Comparing whole sets works in both directions: a named picture that was never drawn
        // fails, and so does a drawn picture that no answer names.
        EXPECT_EQ(named, drawn) << language;
    }
}

TEST_F(SampleServiceTest, ReportsAreAppendedAsOneJsonLineEach) {
    // The bodies cover the three report routes. The last one mixes raw spaces, percent-encoded
    // characters and a bare "+" to pin down how the form is decoded.
    const struct {
        const char* path;
        std::string body;
    } reports[] = {
        {"/rpc/mobile/advertise/show", "banner=0&country=korean&home=1&list=0&os=android&package=p&popup=0&"
                                       "popup_package=com.example.more&language=korean"},
        {"/rpc/mobile/advertise/click", "banner=0&click_package=x&country=english&language=english"},
        {"/rpc/mobile/advertise/event",
         "country=korean&event_name=brush week %26 more%2B+&os=android&type=show&language=korean"},
    };
    for (const auto& r : reports) {
        auto result = client_->Post(r.path, r.body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->body, "{}");
    }
    // The size is asserted before the lines are indexed. The service is still running here, so
    // each report must have reached the file by the time its request was answered.
    const auto written = lines(test::readFile(dir_ / "reports.jsonl"));
    ASSERT_EQ(written.size(), 3u);
    // The list kept in memory and the file must agree in text and order.
    EXPECT_EQ(service_.reports(), written);

    rapidjson::Document show;
    show.Parse(written[0].c_str());
    ASSERT_FALSE(show.HasParseError());
    EXPECT_STREQ(show["path"].GetString(), "/rpc/mobile/advertise/show");
    EXPECT_STREQ(show["fields"]["popup_package"].GetString(), "com.example.more");
    EXPECT_STREQ(show["fields"]["home"].GetString(), "1");
    EXPECT_TRUE(show["time"].IsNumber());
    // Fields keep the order of the body.
    std::vector<std::string> order;
    // rapidjson iterates members in the order they were written, so the first and last names are
    // enough to notice a sorted or reversed object.
    for (const auto& field : show["fields"].GetObject())
        order.push_back(field.name.GetString());
    EXPECT_EQ(order.front(), "banner");
    EXPECT_EQ(order.back(), "language");

    // The third report is the event. In its name "%26" becomes "&" and "%2B" becomes "+", while
    // the bare "+" stays a plus and does not turn into a space as in ordinary form decoding;
    // "more%2B+" thus ends as "more++".
    rapidjson::Document event;
    event.Parse(written[2].c_str());
    ASSERT_FALSE(event.HasParseError());
    // The game percent-encodes the bytes that would break the form; "+" is itself.
    EXPECT_STREQ(event["fields"]["event_name"].GetString(), "brush week & more++");
}

TEST_F(SampleServiceTest, PicturesAreServedAndHostileOrUnknownPathsRefused) {
    auto picture = client_->Get("/pictures/app_1.png");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->body, std::string("\x89PNG\r\n\x1a\n\0", 9));
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");

    // A name the picture or policy route does not accept gives 400, while a missing file or an
    // unknown route gives 404. The client sends these paths unencoded, so "%2F" and "%2e" reach
    // the service as written and have to be refused after decoding to "/" and "." as well.
    const struct {
        const char* path;
        int status;
    } refused[] = {
        {"/pictures/app_2.png", 404}, // allowed name, no such file
        {"/pictures/../startup.json", 400},
        {"/pictures/..%2Fstartup.json", 400},
        {"/pictures/%2e%2e%2fstartup.json", 400},
        {"/pictures/sub%2Fapp_1.png", 400},
        {"/pictures/.app_1.png", 400},
        {"/pictures/startup.json", 400},
        {"/pictures/", 400},
        {"/policy/..%2F..%2Fetc", 400},
        {"/startup.json", 404},
        {"/rpc/unknown", 404},
        {"/", 404},
    };
    for (const auto& r : refused) {
        auto result = client_->Get(r.path);
        ASSERT_TRUE(result) << r.path;
        EXPECT_EQ(result->status, r.status) << r.path;
        // "popup_list" appears in the startup answers, so finding it in a refusal would mean that
        // a data file had leaked, whatever the status says.
        EXPECT_EQ(result->body.find("popup_list"), std::string::npos) << r.path;
    }
    // The fixture's data folder has no policy page, so this one has to be available without it.
    auto page = client_->Get("/policy/privacy_ko");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<html"), std::string::npos);
}

// A publisher's own answer file, as their service sends it: served for both languages, its pictures (at the
// publisher's addresses) served here by name, PNG or JPEG; a file that is no JSON object is served as
// written.
TEST(SampleServiceAnswerFileTest, APlainAnswerIsServedWithItsPicturesHere) {
    char pattern[] = "/tmp/habit-answer-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    // The addresses differ on purpose: one carries a query, one has folders before the name, one
    // has ".png" in the middle of its path, and the app entry names a folder with the file name
    // kept apart.
    test::writeFile((dir / "answer.json").string(), R"({"time": 5,
        "youtube_info": {"link": "https://v.example/c", "img": "https://cdn.example/habit/youtube.png?v=2"},
        "event_info": [{"tbl_key": "1", "event_name": "E", "event_link": "https://e.example/1",
                        "img_url": "https://cdn.example/habit/ev/summer.png", "btn_text": "Go"},
                       {"tbl_key": "2", "event_name": "E", "event_link": "https://e.example/2",
                        "img_url": "https://cdn.example/a.png/oops", "btn_text": "Go"}],
        "popup_list": [{"package": "p", "img_url": "https://cdn.example/apps/", "img": "app.png", "img_text": "A"}]})");
    // JPEG bytes under a .png name: the content type checked below has to come from the bytes and
    // not from the extension.
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "rest";
    test::writeFile((dir / "pics/summer.png").string(), jpeg);
    test::writeFile((dir / "broken.json").string(), "{\"time\": 5,");

    SampleService service;
    // The first path alone has to serve both languages, as the loop below checks.
    service.setAnswerFiles((dir / "answer.json").string(), "");
    service.setPicturesDir((dir / "pics").string());
    ASSERT_TRUE(service.start(0)) << service.lastError();
    httplib::Client client("127.0.0.1", service.port());
    const std::string here = service.baseUrl() + "/pictures/";
    for (const char* language : {"korean", "english"}) {
        auto result =
            client.Post(kInit, std::string("language=") + language, "application/x-www-form-urlencoded");
        ASSERT_TRUE(result);
        rapidjson::Document doc;
        doc.Parse(result->body.c_str());
        ASSERT_TRUE(doc.IsObject()) << result->body;
        EXPECT_EQ(doc["youtube_info"]["img"].GetString(), here + "youtube.png?v=2");
        // Folders are dropped too: "habit/ev/summer.png" is served as "summer.png", so pictures
        // are told apart by file name alone.
        EXPECT_EQ(doc["event_info"][0]["img_url"].GetString(), here + "summer.png");
        // A name the game cannot cache stays as the game would meet it; links are not pictures.
        EXPECT_STREQ(doc["event_info"][1]["img_url"].GetString(), "https://cdn.example/a.png/oops");
        EXPECT_STREQ(doc["event_info"][0]["event_link"].GetString(), "https://e.example/1");
        EXPECT_EQ(doc["popup_list"][0]["img_url"].GetString(), here);
    }
    auto picture = client.Get("/pictures/summer.png");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->body, jpeg);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/jpeg");
    service.stop();

    SampleService broken;
    // With two files the first answers Korean requests. The service starts although that file is
    // cut off in the middle of an object: bad JSON is not a start error.
    broken.setAnswerFiles((dir / "broken.json").string(), (dir / "answer.json").string());
    ASSERT_TRUE(broken.start(0)) << broken.lastError();
    httplib::Client brokenClient("127.0.0.1", broken.port());
    auto korean = brokenClient.Post(kInit, "language=korean", "application/x-www-form-urlencoded");
    ASSERT_TRUE(korean);
    EXPECT_EQ(korean->body, "{\"time\": 5,");
    broken.stop();
    fs::remove_all(dir);
}

// The older data form, both answers in one startup.json, still serves each language its own answer.
TEST(SampleServiceAnswerFileTest, TheOlderTwoLanguageFileStillWorks) {
    char pattern[] = "/tmp/habit-wrapper-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    // The top level holds one object per language, and a request receives only the inner object
    // for its own.
    test::writeFile((dir / "startup.json").string(),
                    R"({"ko": {"time": 1, "x": "{base}"}, "en": {"time": 2}})");
    SampleService service;
    service.setDataDir(dir.string());
    ASSERT_TRUE(service.start(0)) << service.lastError();
    httplib::Client client("127.0.0.1", service.port());
    auto korean = client.Post(kInit, "language=korean", "application/x-www-form-urlencoded");
    auto english = client.Post(kInit, "language=english", "application/x-www-form-urlencoded");
    ASSERT_TRUE(korean && english);
    // The inner object is written out again without the file's spaces, so the expected text is
    // compact. "{base}" is filled in here as well.
    EXPECT_EQ(korean->body, "{\"time\":1,\"x\":\"" + service.baseUrl() + "\"}");
    EXPECT_EQ(english->body, "{\"time\":2}");
    service.stop();
    fs::remove_all(dir);
}

// The stand-alone program documents itself.
TEST(SampleServiceProgramTest, HelpListsTheFlagsAndExitsWithZero) {
    const std::string program = std::string(HABIT_BINARY_DIR) + "/tools/sample-service";
    std::FILE* pipe = ::popen((program + " --help").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    // fread may return fewer bytes than asked for, so the loop runs until it returns 0. The buffer
    // has no terminating zero, which is why the count is passed to append.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    // pclose returns a wait status and not the exit code itself, so the check below first asks
    // whether the program exited normally. It also waits for the program to finish.
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const char* flag : {"--port", "--data", "--answer", "--answer-ko", "--answer-en", "--pictures",
                             "--reports", "--web", "--help"})
        EXPECT_NE(out.find(flag), std::string::npos) << flag;
}

TEST(SampleServiceStartTest, StartFailsClearlyWithoutDataAndStopIsIdempotent) {
    SampleService service;
    service.setDataDir("/nonexistent/sample-service");
    EXPECT_FALSE(service.start(0));
    // The message has to name the file looked for, so that a wrong folder can be recognised from
    // the error alone.
    EXPECT_NE(service.lastError().find("startup.json"), std::string::npos);
    EXPECT_FALSE(service.isRunning());
    // Stopping a service that never started must do nothing, and the same object must still start
    // once it gets a proper folder.
    service.stop();

    service.setDataDir(kAssetData);
    ASSERT_TRUE(service.start(0)) << service.lastError();
    EXPECT_GT(service.port(), 0);
    EXPECT_EQ(service.baseUrl(), "http://127.0.0.1:" + std::to_string(service.port()));
    service.stop();
    // The second call is deliberate: a stopped service accepts another stop.
    service.stop();
    EXPECT_FALSE(service.isRunning());
}

// Two programs on one machine each run their own service: a port one of them holds is refused to the
// other (which then takes a free one), never shared between them.
TEST(SampleServiceStartTest, APortHeldByAnotherServiceIsRefused) {
    SampleService first, second;
    first.setDataDir(kAssetData);
    second.setDataDir(kAssetData);
    ASSERT_TRUE(first.start(0)) << first.lastError();
    // The first service is still listening, so its port is taken. The refused start must leave the
    // second one stopped but usable, since it starts right afterwards with port 0.
    EXPECT_FALSE(second.start(first.port()));
    EXPECT_FALSE(second.isRunning());
    ASSERT_TRUE(second.start(0)) << second.lastError();
    EXPECT_NE(second.port(), first.port());
}

} // namespace
