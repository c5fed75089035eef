// Every reader of JSON or XML that outside bytes can reach gets input nested 100,000 deep: each must turn it
// away (or, where depth is harmless, ignore it) without running out of stack, and the program goes on.

#include "support/Harness.hpp"

#include "app/StringTable.hpp"
#include "app/Util.hpp"
#include "engine/assets/PlistReader.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/scene/SkeletonData.hpp"
#include "game/GameScene.hpp"
#include "net/CommonRPC.hpp"
#include "support/Files.hpp"

#include <filesystem>
#include <fstream>

namespace {

constexpr int kDepth = 100000;

std::string repeat(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A complete, well-formed JSON array nested kDepth deep: only depth can make a reader refuse it.
std::string deepJsonArray() {
    return repeat("[", kDepth) + repeat("]", kDepth);
}

class LayoutProbe : public GameScene {
public:
    using GameScene::readLayout;
};

class DeepNestingTest : public test::HeadlessTest {};

TEST_F(DeepNestingTest, PropertyListsAndTextTablesAreRefused) {
    const std::string deepPlist =
        "<plist version=\"1.0\">" + repeat("<array>", kDepth) + repeat("</array>", kDepth) + "</plist>";
    engine::PlistValue value;
    std::string error;
    EXPECT_FALSE(engine::parsePlist(deepPlist.data(), deepPlist.size(), value, &error));
    EXPECT_FALSE(error.empty());

    // A table whose first key's value is a deep tree: the key reads as text, nothing below it is taken.
    const std::string deepTable =
        "<dict><key>k</key>" + repeat("<dict>", kDepth) + repeat("</dict>", kDepth) + "</dict>";
    const StringTable table = parseStringTable(deepTable.data(), deepTable.size());
    EXPECT_LE(table.size(), 1u);
    if (!table.empty()) {
        EXPECT_EQ(table.begin()->first, "k");
        EXPECT_EQ(table.begin()->second, "");
    }
}

TEST_F(DeepNestingTest, SettingsFileLoadsAsDefaultsWithBadCopyAndNextFlushIsValid) {
    const std::string path = tempDir() + "deep-settings.json";
    test::writeFile(path, deepJsonArray());
    engine::Settings& settings = engine::Settings::shared();
    settings.load(path);
    EXPECT_TRUE(settings.values().empty());
    EXPECT_TRUE(std::filesystem::exists(path + ".bad"));

    settings.setIntegerForKey("after", 7);
    ASSERT_TRUE(settings.flush());
    settings.load(path);
    EXPECT_EQ(settings.getIntegerForKey("after", -1), 7);
}

TEST_F(DeepNestingTest, StartupAnswerIgnoresTheDeepMemberAndReportsTheExchange) {
    CommonRPC* rpc = CommonRPC::getInstance();
    int calls = 0;
    bool outcome = false;
    rpc->resultCallback = [&](bool ok) {
        ++calls;
        outcome = ok;
    };
    Util::shared()->popupPeriodHours = 0;
    // Parsed without recursion: the depth costs heap, not stack; the known members still count.
    rpc->handleInitAnswer("{\"popup_period\":7,\"deep\":" + deepJsonArray() + "}");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(outcome);
    EXPECT_EQ(Util::shared()->popupPeriodHours, 7);
    // An unclosed deep answer is not JSON: logged, and the exchange still ends.
    rpc->handleInitAnswer("{\"popup_period\":8,\"deep\":" + repeat("[", kDepth));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(countLog("NOT JSON"), 1);
}

TEST_F(DeepNestingTest, LayoutFileIsIgnoredLikeAnyUnusableOne) {
    test::writeFile(tempDir() + "strings.json", "{\"opText\":\"x\",\"deep\":" + deepJsonArray() + "}");
    auto* probe = new LayoutProbe();
    probe->baseFolder = tempDir();
    probe->readLayout();
    // Either refused as a whole (texts stay empty) or read without the deep member: never a crash.
    EXPECT_TRUE(probe->opText.empty() || probe->opText == "x");
    probe->release();
}

TEST_F(DeepNestingTest, SkeletonJsonIsRefusedBeforeParsing) {
    std::string error;
    EXPECT_EQ(engine::SkeletonData::parse("{\"bones\":" + deepJsonArray() + "}", 1.0f, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(engine::jsonNestingWithin(deepJsonArray(), engine::SkeletonData::MAX_NESTING));
}

} // namespace
