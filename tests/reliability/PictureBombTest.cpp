// The real program against a service whose pictures are bombs as the header's video picture, every event
// picture and the promotion picture: decompression bombs (small files that claim gigapixel pictures), and
// pictures within the pixel budget whose decode would take minutes (tens of thousands of JPEG scans, image
// data or compressed text chunks that inflate to gigabytes). Every bomb is refused before it is decoded and
// never cached; each popup shows its stand-in and closes, and the child reaches the menu.

#include "ProgramRunner.hpp"

#include "sample-service/SampleService.hpp"
#include "support/DumpTree.hpp"
#include "support/Files.hpp"
#include "support/PictureBytes.hpp"
#include "support/TraceLines.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <sys/wait.h>

namespace reliability {
namespace {

namespace fs = std::filesystem;

// One event, its popup closed, then the next: each record names one bomb.
const char* kAnswer = R"({
  "popup_period": 24, "time": 1767225600000,
  "status_info": {"version_code": 1, "active": 1},
  "youtube_info": {"link": "{base}/pages/video", "img": "{base}/pictures/youtube.png"},
  "more_info": {"package": "com.example.more", "icon": "{base}/pictures/more_apps.png"},
  "event_info": [
    {"tbl_key": "1", "event_name": "rgba", "interval": 86400000, "event_link": "{base}/pages/e1",
     "img_url": "{base}/pictures/event_1.png", "btn_text": "Go", "fix_date": 101},
    {"tbl_key": "2", "event_name": "one bit", "interval": 86400000, "event_link": "{base}/pages/e2",
     "img_url": "{base}/pictures/event_2.png", "btn_text": "Go", "fix_date": 102},
    {"tbl_key": "3", "event_name": "jpeg", "interval": 86400000, "event_link": "{base}/pages/e3",
     "img_url": "{base}/pictures/event_3.png", "btn_text": "Go", "fix_date": 103}
  ],
  "popup_list": [
    {"view_order": 1, "package": "com.example.app", "apple_id": "1", "img_text": "App",
     "img_url": "{base}/pictures/", "img": "app_1.png", "fix_date": 201}
  ]})";

struct BombSet {
    const char* what;
    // youtube.png, event_1.png, event_2.png, event_3.png, app_1.png
    std::string bombs[5];
};

void PrintTo(const BombSet& set, std::ostream* out) {
    *out << set.what;
}

std::vector<BombSet> bombSets() {
    const std::string ztxt = test::compressedChunkData(1'000'000);
    return {
        {"memory",
         {test::zeroPng(24000, 23000, 8, test::kRgba, 2), test::zeroPng(24000, 23000, 8, test::kRgba, 2),
          test::zeroPng(30000, 30000, 1, test::kGrey, 2), test::jpegWithFrame(0xC2, 65535, 65535),
          test::zeroPng(16000, 16000, 8, test::kRgba, 2)}},
        {"decode time",
         {test::progressiveJpeg(4096, 1024, 20000), test::zeroPngWithSurplus(100, 100, 30'000'000, 1),
          test::withChunks(test::zeroPng(64, 64), "zTXt", ztxt, 1200),
          test::withChunks(test::zeroPng(64, 64), "iCCP", ztxt, 20), test::progressiveJpeg(2048, 2048, 500)}},
    };
}

class PictureBombTest : public testing::TestWithParam<BombSet> {};

TEST_P(PictureBombTest, BombsFromTheServiceAreRefusedAndEveryPopupCloses) {
    char pattern[] = "/tmp/habit-bombs-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string pictures = dir + "/service/pictures/";
    const char* names[] = {"youtube.png", "event_1.png", "event_2.png", "event_3.png", "app_1.png"};
    for (int i = 0; i < 5; ++i)
        test::writeFile(pictures + names[i], GetParam().bombs[i]);
    test::writeFile(pictures + "more_apps.png",
                    test::readFile(std::string(HABIT_ASSETS_DIR) + "/sample-service/pictures/more_apps.png"));
    test::writeFile(dir + "/service/startup.json",
                    std::string("{\"ko\": ") + kAnswer + ", \"en\": " + kAnswer + "}");
    SampleService service;
    service.setDataDir(dir + "/service");
    ASSERT_TRUE(service.start(0)) << service.lastError();

    // Each popup is drawn (a screenshot decodes what it shows), dumped, and closed with its close button; the
    // promotion popup follows the three events.
    const std::vector<std::pair<int, int>> closeButtons = {{792, 487}, {792, 487}, {792, 487}, {842, 512}};
    std::ostringstream script;
    script << "5 screenshot popup0\n+0.1 dump\n";
    for (std::size_t i = 0; i < closeButtons.size(); ++i)
        script << "+0.1 tap " << closeButtons[i].first << " " << closeButtons[i].second
               << "\n+1 screenshot popup" << i + 1 << "\n+0.1 dump\n";
    script << "+0.1 quit\n";
    test::writeFile(dir + "/script.txt", script.str());

    const pid_t pid =
        startProgram({"--headless", "--data-dir", dir + "/data", "--set", "isCheckPrivacy=bool:true",
                      "--service", service.baseUrl(), "--script", dir + "/script.txt", "--trace",
                      dir + "/trace.jsonl", "--screenshots", dir + "/shots"},
                     dir + "/stderr.txt");
    ASSERT_GT(pid, 0);
    long peakKiB = 0;
    const int status = waitProgram(pid, 60, &peakKiB);
    ASSERT_NE(status, -1) << "the program did not end within 60 s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n"
                                                               << test::readFile(dir + "/stderr.txt");
    std::cout << "picture bombs (" << GetParam().what << "): peak resident memory " << peakKiB << " KiB\n";

    std::vector<std::string> lines;
    std::istringstream trace(test::readFile(dir + "/trace.jsonl"));
    for (std::string line; std::getline(trace, line);)
        lines.push_back(line);
    const std::vector<rapidjson::Document> dumps = test::parsedEvents(lines, "dump");
    ASSERT_EQ(dumps.size(), closeButtons.size() + 1);
    const char* popups[] = {"EventAppPopup", "EventAppPopup", "EventAppPopup", "AdAppPopup"};
    const float standIns[][2] = {{600, 400}, {600, 400}, {600, 400}, {700, 450}};
    for (std::size_t i = 0; i < closeButtons.size(); ++i) {
        SCOPED_TRACE("popup " + std::to_string(i));
        const rapidjson::Value& tree = dumps[i]["tree"];
        // The header: the bomb's button is empty, the good picture's is shown.
        const rapidjson::Value* video = test::findNode(tree, "ScaleMenuItem", 1);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->operator[]("w").GetDouble(), 0);
        const rapidjson::Value* popup = test::findNode(tree, popups[i], -1);
        ASSERT_NE(popup, nullptr);
        const rapidjson::Value* picture = test::findNode(*popup, "Sprite", 1);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->operator[]("w").GetDouble(), standIns[i][0]);
        EXPECT_EQ(picture->operator[]("h").GetDouble(), standIns[i][1]);
        EXPECT_EQ(std::string(picture->operator[]("image").GetString()), "");
        const rapidjson::Value* close = test::findNode(*popup, "ScaleMenuItem", 100);
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->operator[]("wx").GetDouble(), closeButtons[i].first);
        EXPECT_EQ(close->operator[]("wy").GetDouble(), closeButtons[i].second);
    }
    // After the last close the child is at the menu.
    const rapidjson::Value& last = dumps.back()["tree"];
    EXPECT_NE(test::findNode(last, "MainScene", -1), nullptr);
    EXPECT_EQ(test::findNode(last, "EventAppPopup", -1), nullptr);
    EXPECT_EQ(test::findNode(last, "AdAppPopup", -1), nullptr);

    // Every bomb was refused with one line and never cached; nothing reached a decoder.
    int refused = 0, decoded = 0;
    for (const std::string& line : lines) {
        refused += line.find("PICTURE REFUSED") != std::string::npos;
        decoded += line.find("Texture:") != std::string::npos;
    }
    EXPECT_EQ(refused, 5);
    EXPECT_EQ(decoded, 0);
    for (const char* bomb : {"youtube.png", "event_1.png", "event_2.png", "event_3.png", "app_1.png"})
        EXPECT_FALSE(fs::exists(dir + "/data/" + bomb)) << bomb;
    EXPECT_TRUE(fs::exists(dir + "/data/more_apps.png"));
    service.stop();
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PictureBombTest, testing::ValuesIn(bombSets()),
                         [](const testing::TestParamInfo<BombSet>& info) {
                             return std::string(info.param.what) == "memory" ? "Memory" : "DecodeTime";
                         });

} // namespace
} // namespace reliability
