// End to end: the program plays whole rounds headless through --autoplay; the trace tells what happened.
#include "main/Program.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

struct TraceLine {
    double t = 0;
    std::string ev, text, to, file, op;
};

std::vector<TraceLine> readTrace(const std::string& path) {
    std::vector<TraceLine> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        rapidjson::Document doc;
        doc.Parse(line.c_str());
        if (doc.HasParseError() || !doc.IsObject())
            continue;
        TraceLine entry;
        entry.t = doc["t"].GetDouble();
        entry.ev = doc["ev"].GetString();
        for (auto [key, field] :
             {std::pair{"text", &entry.text}, {"to", &entry.to}, {"file", &entry.file}, {"op", &entry.op}})
            if (doc.HasMember(key) && doc[key].IsString())
                *field = doc[key].GetString();
        lines.push_back(entry);
    }
    return lines;
}

TEST(AutoplayTest, TwoRoundsPlayThroughAndLeaveForANewMainScene) {
    // A folder of its own: other runs of the suite (other build folders) may play at the same time.
    std::string pattern = (std::filesystem::temp_directory_path() / "habit-autoplay-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string dir = pattern;
    const int status =
        runProgram({"--headless", "--assets", HABIT_ASSETS_DIR, "--data-dir", dir + "/data", "--trace",
                    dir + "/trace.jsonl", "--autoplay", "2", "--set", "isDabbinHabit=int:1"});
    EXPECT_EQ(status, 0);
    const std::vector<TraceLine> trace = readTrace(dir + "/trace.jsonl");

    int cards = 0, ends = 0, endingNarrations = 0;
    std::vector<std::string> happyStages, scenes;
    for (const TraceLine& line : trace) {
        if (line.ev == "log" && line.text == "cardFormat")
            ++cards;
        if (line.ev == "log" && line.text == "endFormat")
            ++ends;
        if (line.ev == "sound" && line.op == "play" && line.file == "game5_0_en/narr_ed.mp3")
            ++endingNarrations;
        if (line.ev == "scene")
            scenes.push_back(line.to);
        // Each stage ends with its character's happy sound, from its own stage folder.
        if (line.ev == "sound" && line.op == "play" && line.file.find("_happy.mp3") != std::string::npos)
            happyStages.push_back(line.file.substr(0, line.file.find('/', 11)));
    }
    EXPECT_EQ(cards, 12);
    EXPECT_EQ(ends, 4);
    EXPECT_EQ(endingNarrations, 2);
    // Round one plays the first set (stored 1), the restart the other one.
    ASSERT_EQ(happyStages.size(), 4u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(happyStages[i] == "game5_0_en/dabbin" || happyStages[i] == "game5_0_en/wumpo")
            << happyStages[i];
        EXPECT_TRUE(happyStages[2 + i] == "game5_0_en/zimmi" || happyStages[2 + i] == "game5_0_en/dunka")
            << happyStages[2 + i];
    }
    ASSERT_GE(scenes.size(), 2u);
    EXPECT_EQ(scenes[scenes.size() - 2], "GameHabitCharacter");
    EXPECT_EQ(scenes.back(), "MainScene");
    std::filesystem::remove_all(dir);
}

// The idle hints are for a child who waits: the built-in player acts within every wait, so its round is
// the same line for line with the hints on (the default) and off, apart from the setting written first
// (and the embedded service's port).
TEST(AutoplayTest, APromptPlayerMeetsNoHintAndTheSameTraceWithTheHintsOff) {
    std::string pattern = (std::filesystem::temp_directory_path() / "habit-autoplay-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string dir = pattern;
    auto play = [&](bool hints) {
        std::filesystem::remove_all(dir + "/data");
        const std::string value = hints ? "bool:true" : "bool:false";
        EXPECT_EQ(
            runProgram({"--headless", "--assets", HABIT_ASSETS_DIR, "--data-dir", dir + "/data", "--trace",
                        dir + "/trace.jsonl", "--autoplay", "1", "--set", "idle_hints=" + value}),
            0);
        std::vector<std::string> lines;
        std::ifstream in(dir + "/trace.jsonl");
        for (std::string line; std::getline(in, line);) {
            // How long an HTTP answer took may differ between runs, and so may its size: the sample answer
            // names the service's own address, whose port has as many digits as the free one found.
            if (line.find("\"ev\":\"http_done\"") != std::string::npos)
                for (const char* key : {",\"ms\":", ",\"bytes\":"})
                    if (const auto at = line.find(key); at != std::string::npos)
                        line.erase(at, line.find_first_of(",}", at + 1) - at);
            // The embedded service listens on a free port of its own in each run.
            lines.push_back(std::regex_replace(line, std::regex(R"(127\.0\.0\.1:[0-9]+)"), "127.0.0.1:PORT"));
        }
        return lines;
    };
    const std::vector<std::string> on = play(true), off = play(false);
    ASSERT_GT(on.size(), 2u);
    EXPECT_EQ(on[0], R"({"t":0,"ev":"setting","key":"idle_hints","type":"bool","value":true})");
    EXPECT_EQ(off[0], R"({"t":0,"ev":"setting","key":"idle_hints","type":"bool","value":false})");
    EXPECT_EQ(std::vector<std::string>(on.begin() + 1, on.end()),
              std::vector<std::string>(off.begin() + 1, off.end()));
    for (const std::string& line : on)
        EXPECT_EQ(line.find("IdleHint"), std::string::npos) << line;
    std::filesystem::remove_all(dir);
}

} // namespace
