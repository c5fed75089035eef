// The network notice, whose button ends the game, against the real program: it comes when the network is
// really gone (a silent service: within 15 s of real time, with the program's own default limits), and not
// when the service is fine but lacks one picture, or when a later exchange gets an answer that is no data.

#include "HostileServer.hpp"
#include "ProgramRunner.hpp"

#include "net/LoopbackServer.hpp"
#include "support/DumpTree.hpp"
#include "support/Files.hpp"
#include "support/TraceLines.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace reliability {
namespace {

// Runs the program headless into the main menu against `service` with `script`; the trace's lines.
std::vector<std::string> runMenu(const std::string& service, const std::string& script) {
    char pattern[] = "/tmp/habit-notice-XXXXXX";
    EXPECT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    test::writeFile(dir + "/script.txt", script);
    const pid_t pid =
        startProgram({"--headless", "--data-dir", dir + "/data", "--set", "isCheckPrivacy=bool:true", "--set",
                      "is_korean=int:0", "--service", service, "--script", dir + "/script.txt", "--trace",
                      dir + "/trace.jsonl"});
    EXPECT_GT(pid, 0);
    const int status = waitProgram(pid, 60);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::vector<std::string> lines;
    std::istringstream trace(test::readFile(dir + "/trace.jsonl"));
    for (std::string line; std::getline(trace, line);)
        lines.push_back(line);
    std::filesystem::remove_all(dir);
    return lines;
}

int countLines(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const std::string& line : lines)
        n += line.find(part) != std::string::npos;
    return n;
}

std::string pictureBytes(const char* name) {
    return test::readFile(std::string(HABIT_ASSETS_DIR) + "/sample-service/pictures/" + name);
}

TEST(NetworkNoticeTest, SilentServiceGivesTheNoticeWithinFifteenSeconds) {
    char pattern[] = "/tmp/habit-notice-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // Virtual time stands still while the request is open, so the dump runs only after the request ended.
    std::ofstream(dir + "/script.txt") << "5 dump\n+0.5 quit\n";
    HostileServer server;
    const pid_t pid = startProgram({"--headless", "--data-dir", dir + "/data", "--set",
                                    "isCheckPrivacy=bool:true", "--service", server.url("/silent"),
                                    "--script", dir + "/script.txt", "--trace", dir + "/trace.jsonl"});
    ASSERT_GT(pid, 0);
    // Bounded wait: the start-up takes well under a second, the request must be given up in under 15 s.
    const int status = waitProgram(pid, 30);
    ASSERT_NE(status, -1) << "the program did not end within 30 s";
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_GT(server.connections(), 0);
    const double waited = std::chrono::duration<double>(ended - server.firstAccept()).count();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LE(waited, 15.0) << "the notice came " << waited << " s after the request";
    std::cout << "network notice " << waited << " s after the silent service accepted the request\n";

    const std::string trace = readFile(dir + "/trace.jsonl");
    const std::size_t dump = trace.find("\"ev\":\"dump\"");
    ASSERT_NE(dump, std::string::npos);
    EXPECT_NE(trace.find("\"cls\":\"CommonPopup\"", dump), std::string::npos);
    std::filesystem::remove_all(dir);
}

// The service is up but has no picture for the first event (404 or 410): the header, that event's popup
// with its stand-in, the next event with its own picture and the promotion are all there, and no notice. A
// server error for the picture is a broken service, as before: the notice.
TEST(NetworkNoticeTest, APictureTheServiceDoesNotHaveLeavesTheRestOfTheMenuIntact) {
    for (int status : {404, 410, 503}) {
        SCOPED_TRACE(status);
        std::atomic<int> pictureRequests{0};
        nettest::LoopbackServer server([&](const httplib::Request& request, httplib::Response& response) {
            if (request.method == "POST") {
                const std::string base = "http://" + request.get_header_value("Host");
                response.set_content(R"({"popup_period": 0, "time": 1767225600000,
                    "status_info": {"version_code": 1, "active": 1},
                    "youtube_info": {"link": "http://h/v", "img": ")" +
                                         base + R"(/pictures/youtube.png"},
                    "event_info": [
                      {"tbl_key": "1", "event_name": "gone", "event_link": "http://h/1", "btn_text": "Go",
                       "img_url": ")" + base +
                                         R"(/pictures/gone.png"},
                      {"tbl_key": "2", "event_name": "here", "event_link": "http://h/2", "btn_text": "Go",
                       "img_url": ")" + base +
                                         R"(/pictures/event_2.png"}],
                    "popup_list": [{"package": "com.example.app", "img_text": "App", "img_url": ")" +
                                         base + R"(/pictures/", "img": "app_1.png"}]})",
                                     "application/json");
                return;
            }
            ++pictureRequests;
            if (request.path == "/pictures/gone.png")
                response.status = status;
            else
                response.set_content(pictureBytes(request.path.substr(10).c_str()), "image/png");
        });
        // The first event's popup (its stand-in is 600 x 400, its close button at 792, 487), then the next.
        const std::vector<std::string> lines =
            runMenu(server.base(), "5 dump\n+0.1 tap 792 487\n+1 dump\n+0.1 quit\n");
        const std::vector<rapidjson::Document> dumps = test::parsedEvents(lines, "dump");
        ASSERT_EQ(dumps.size(), 2u);
        const rapidjson::Value& first = dumps[0]["tree"];
        if (status == 503) {
            EXPECT_NE(test::findNode(first, "CommonPopup", 190), nullptr);
            EXPECT_EQ(test::findNode(first, "EventAppPopup"), nullptr);
            EXPECT_EQ(pictureRequests.load(), 2) << "the pictures after it wait for the next exchange";
            continue;
        }
        EXPECT_EQ(test::findNode(first, "CommonPopup"), nullptr);
        EXPECT_EQ(pictureRequests.load(), 4) << "every picture was asked for once";
        const rapidjson::Value* video = test::findNode(first, "ScaleMenuItem", 1);
        ASSERT_NE(video, nullptr);
        EXPECT_GT(video->operator[]("w").GetDouble(), 0) << "the header has its picture";
        const rapidjson::Value* popup = test::findNode(first, "EventAppPopup");
        ASSERT_NE(popup, nullptr);
        const rapidjson::Value* standIn = test::findNode(*popup, "Sprite", 1);
        ASSERT_NE(standIn, nullptr);
        EXPECT_EQ(std::string(standIn->operator[]("image").GetString()), "");
        EXPECT_EQ(standIn->operator[]("w").GetDouble(), 600);
        EXPECT_EQ(countLines(lines, "PICTURE UNAVAILABLE :: gone.png, status " + std::to_string(status)), 1);
        EXPECT_EQ(countLines(lines, "HttpClient: GET failed (status " + std::to_string(status) + "): "), 1);

        const rapidjson::Value& second = dumps[1]["tree"];
        popup = test::findNode(second, "EventAppPopup");
        ASSERT_NE(popup, nullptr);
        const rapidjson::Value* picture = test::findNode(*popup, "Sprite", 1);
        ASSERT_NE(picture, nullptr);
        EXPECT_NE(std::string(picture->operator[]("image").GetString()), "")
            << "the second event has its picture";
        EXPECT_EQ(test::findNode(second, "CommonPopup"), nullptr);
    }
}

// A start-up answer that is no data (a proxy's error page with status 200): at the first exchange of the
// process the network notice, since there is nothing to show; at a later one (back from a round) the menu
// keeps what the first answer gave and carries on.
TEST(NetworkNoticeTest, AnAnswerThatIsNoDataEndsOnlyAFirstExchange) {
    const std::string good = R"({"time": 1767225600000, "status_info": {"version_code": 1, "active": 1}})";
    const std::string page = "<!DOCTYPE html><html><body>502 Bad Gateway</body></html>";
    struct Case {
        const char* what;
        std::vector<std::string> answers; // one per exchange, the last one repeated
        bool notice;
    };
    const Case cases[] = {
        {"first exchange", {page}, true},
        {"later exchange", {good, page}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<std::size_t> exchanges{0};
        nettest::LoopbackServer server([&](const httplib::Request& request, httplib::Response& response) {
            std::string body = "{}";
            if (request.path == "/rpc/mobile/other/main/init/v2")
                body = c.answers[std::min(exchanges++, c.answers.size() - 1)];
            response.set_content(body, "text/html");
        });
        // The start bar, the back key and "yes": back at a new main menu, whose exchange is the second.
        const std::vector<std::string> lines =
            runMenu(server.base(), "4.5 tap 511 91\n7.1 key back\n7.6 tap 652 277\n9.5 dump\n+0.1 quit\n");
        const std::vector<rapidjson::Document> dumps = test::parsedEvents(lines, "dump");
        ASSERT_EQ(dumps.size(), 1u);
        const rapidjson::Value& tree = dumps[0]["tree"];
        EXPECT_NE(test::findNode(tree, "MainScene"), nullptr);
        EXPECT_EQ(test::findNode(tree, "CommonPopup", 190) != nullptr, c.notice);
        EXPECT_EQ(exchanges.load(), c.notice ? 1u : 2u);
    }
}

} // namespace
} // namespace reliability
