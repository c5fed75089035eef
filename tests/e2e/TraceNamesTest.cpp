// The names the trace gives the game's scenes (`scene.to`) and node classes (a dump's `cls`) are part of the
// runtime contract: each class writes its own out (className), so they stay when a class is renamed in code.
// The program runs headless through the moments where each of them is on screen, and every name the trace
// gives must be one of the table below, and every name of the table must show.
#include "support/Files.hpp"
#include "support/Program.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The scenes a scene change names (its content layer's class).
const std::set<std::string> kSceneNames = {"LogoScene", "PrivacyPopupScene", "MainScene",
                                           "GameHabitCharacter"};

// Every class a dump names: the scenes' layers and the game's own nodes on them.
const std::set<std::string> kDumpedNames = {
    "LogoScene",  "PrivacyPopupScene", "MainScene",     "GameHabitCharacter", "BrushTeethLayer",
    "MyMenuItem", "ScaleMenuItem",     "EventAppPopup", "AdAppPopup",         "OptionPopup",
    "ToastBox",   "CommonPopup",       "ParentalGate",
};

// One headless run: its script (dumps at the moments that matter) and its flags.
struct HeadlessRun {
    const char* name;
    const char* script;
    std::vector<std::string> flags;
};

const HeadlessRun kRuns[] = {
    // First launch: the splash, consent, both events, the cross-promotion popup, the menu and its settings.
    {"first launch",
     "2.0 dump\n4.5 dump\n4.6 tap 300 377\n4.8 tap 300 289\n5.0 tap 512 191\n7.2 dump\n7.3 tap 766 470\n"
     "8.0 tap 766 470\n8.6 dump\n8.7 tap 842 512\n9.2 dump\n9.3 tap 967 560\n9.9 dump\n10.0 quit\n",
     {"--device-language", "ko"}},
    // The exit question behind the back key.
    {"exit question",
     "7.3 tap 766 470\n8.0 tap 766 470\n8.7 tap 842 512\n9.2 key back\n9.8 dump\n10.0 quit\n",
     {"--device-language", "ko", "--set", "isCheckPrivacy=bool:true"}},
    // The parental gate before an event's page.
    {"parental gate",
     "5.0 tap 512 102\n5.5 dump\n5.6 quit\n",
     {"--device-language", "en", "--set", "isCheckPrivacy=bool:true"}},
    // The network notice.
    {"network notice",
     "4.6 dump\n4.7 quit\n",
     {"--set", "isCheckPrivacy=bool:true", "--host", "wifi=0", "--host", "network=0"}},
    // A round of the game played by the built-in player: the opening and a stage.
    {"a round", "12 dump\n20 dump\n", {"--autoplay", "1"}},
};

// Adds the `cls` of `node` and of everything below it to `names`.
void collectClasses(const rapidjson::Value& node, std::set<std::string>& names) {
    if (!node.IsObject())
        return;
    if (node.HasMember("cls") && node["cls"].IsString())
        names.insert(node["cls"].GetString());
    if (node.HasMember("children") && node["children"].IsArray())
        for (const rapidjson::Value& child : node["children"].GetArray())
            collectClasses(child, names);
}

TEST(TraceNamesTest, ScenesAndDumpedClassesCarryTheirNamesOfTheTable) {
    std::string pattern = (fs::temp_directory_path() / "habitnames-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string dir = pattern + "/";
    std::set<std::string> scenes, dumped;
    for (const HeadlessRun& run : kRuns) {
        SCOPED_TRACE(run.name);
        const std::string base = dir + std::to_string(&run - kRuns);
        test::writeFile(base + "/script.txt", run.script);
        std::vector<std::string> args = {"--headless",    "--data-dir", base + "/data",      "--trace",
                                         base + "/trace", "--script",   base + "/script.txt"};
        args.insert(args.end(), run.flags.begin(), run.flags.end());
        ASSERT_EQ(test::runProgram(args), 0);
        std::istringstream trace(test::readFile(base + "/trace"));
        for (std::string line; std::getline(trace, line);) {
            rapidjson::Document doc;
            doc.Parse(line.c_str());
            if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("ev"))
                continue;
            const std::string ev = doc["ev"].GetString();
            if (ev == "scene")
                scenes.insert(doc["to"].GetString());
            else if (ev == "dump")
                collectClasses(doc["tree"], dumped);
        }
    }
    EXPECT_EQ(scenes, kSceneNames);
    EXPECT_EQ(dumped, kDumpedNames);
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
}

} // namespace
