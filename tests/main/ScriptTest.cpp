#include "main/Script.hpp"

#include <gtest/gtest.h>

namespace {

using Kind = ScriptCommand::Kind;
using Phase = engine::EventDispatcher::TouchPhase;

TEST(Script, ReadsEveryCommand) {
    ScriptParseResult result = parseScript("# a comment line\n"
                                           "\n"
                                           "0.5 down 10 20\n"
                                           "+0.25 move 11.5 21 2   # trailing comment\n"
                                           "1 up 12 22 2\n"
                                           "1 cancel 1 2\n"
                                           "2 tap 512 100\n"
                                           "+1 drag 0 0 100 50 0.5\n"
                                           "+0 drag 0 0 100 50 1 4\n"
                                           "4 key back\n"
                                           "4 background\n"
                                           "4.5 foreground\n"
                                           "5 resume-callback\n"
                                           "5 dump\n"
                                           "5 screenshot main_menu-1\n"
                                           "5.5 gate pass\n"
                                           "5.5 gate close\n"
                                           "6 quit\n");
    ASSERT_TRUE(result.ok()) << result.error;
    const auto& c = result.commands;
    ASSERT_EQ(c.size(), 16u);
    EXPECT_EQ(c[0].kind, Kind::TOUCH);
    EXPECT_EQ(c[0].phase, Phase::BEGAN);
    EXPECT_DOUBLE_EQ(c[0].time, 0.5);
    EXPECT_EQ(c[0].line, 3);
    EXPECT_EQ(c[0].text, "down 10 20");
    EXPECT_EQ(c[1].phase, Phase::MOVED);
    EXPECT_DOUBLE_EQ(c[1].time, 0.75);
    EXPECT_FLOAT_EQ(c[1].x, 11.5f);
    EXPECT_EQ(c[1].id, 2);
    EXPECT_EQ(c[1].text, "move 11.5 21 2");
    EXPECT_EQ(c[2].phase, Phase::ENDED);
    EXPECT_EQ(c[3].phase, Phase::CANCELLED);
    EXPECT_EQ(c[3].id, 0);
    EXPECT_EQ(c[4].kind, Kind::TAP);
    EXPECT_EQ(c[5].kind, Kind::DRAG);
    EXPECT_DOUBLE_EQ(c[5].time, 3);
    EXPECT_FLOAT_EQ(c[5].x2, 100);
    EXPECT_FLOAT_EQ(c[5].y2, 50);
    EXPECT_DOUBLE_EQ(c[5].seconds, 0.5);
    EXPECT_EQ(c[5].steps, 0);
    EXPECT_EQ(c[6].steps, 4);
    EXPECT_DOUBLE_EQ(c[6].time, 3);
    EXPECT_EQ(c[7].kind, Kind::BACK_KEY);
    EXPECT_EQ(c[8].kind, Kind::BACKGROUND);
    EXPECT_EQ(c[9].kind, Kind::FOREGROUND);
    EXPECT_EQ(c[10].kind, Kind::RESUME_CALLBACK);
    EXPECT_EQ(c[11].kind, Kind::DUMP);
    EXPECT_EQ(c[12].kind, Kind::SCREENSHOT);
    EXPECT_EQ(c[12].name, "main_menu-1");
    EXPECT_EQ(c[13].kind, Kind::GATE);
    EXPECT_TRUE(c[13].pass);
    EXPECT_EQ(c[14].kind, Kind::GATE);
    EXPECT_FALSE(c[14].pass);
    EXPECT_EQ(c[15].kind, Kind::QUIT);
}

TEST(Script, LinesOutOfOrderRunByTimeKeepingFileOrderOnTies) {
    ScriptParseResult result = parseScript("3 dump\n1 tap 1 1\n3 quit\n+0 key back\n");
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result.commands.size(), 4u);
    EXPECT_EQ(result.commands[0].kind, Kind::TAP);
    EXPECT_EQ(result.commands[1].kind, Kind::DUMP);
    EXPECT_EQ(result.commands[2].kind, Kind::QUIT);
    EXPECT_EQ(result.commands[3].kind, Kind::BACK_KEY);
}

TEST(Script, EmptyScriptHasNoCommands) {
    ScriptParseResult result = parseScript("# nothing\n   \n\t\n\v\f\n");
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(result.commands.empty());
}

// A bad line is refused with its line number; nothing of the script is kept.
TEST(Script, BadLinesNameTheirNumber) {
    const char* badLines[] = {
        "tap 1 2",                // no time
        "-1 tap 1 2",             // negative time
        "+ tap 1 2",              // relative without amount
        "1x tap 1 2",             // bad time
        "1",                      // time without command
        "1 jump",                 // unknown command
        "1 tap 1",                // missing coordinate
        "1 tap 1 2 3",            // extra word
        "1 tap a 2",              // not a number
        "1 down 1 2 -1",          // negative finger
        "1 down 1 2 1.5",         // fractional finger
        "1 move 1 2 3 4",         // too many words
        "1 drag 0 0 1 1",         // no duration
        "1 drag 0 0 1 1 -1",      // negative duration
        "1 drag 0 0 1 1 1 0",     // zero steps
        "1 key home",             // only the back key exists
        "1 key",                  // no key
        "1 screenshot",           // no name
        "1 screenshot ../escape", // a path, not a name
        "1 screenshot a/b",       // a path, not a name
        "1 screenshot .hidden",   // hidden file
        "1 dump now",             // extra word
        "1 quit 3",               // extra word
        "1 gate",                 // no answer
        "1 gate open",            // only pass or close
        "1 gate pass now",        // extra word
    };
    for (const char* bad : badLines) {
        ScriptParseResult result = parseScript(std::string("0 dump\n# fine\n") + bad + "\n5 quit\n");
        EXPECT_FALSE(result.ok()) << bad;
        EXPECT_EQ(result.errorLine, 3) << bad;
        EXPECT_EQ(result.error.rfind("line 3: ", 0), 0u) << bad << " -> " << result.error;
        EXPECT_TRUE(result.commands.empty()) << bad;
    }
}

// Lines that would make the script cost memory or time out of proportion to its length are refused when the
// script is read, with the line named; values at the bounds still pass.
TEST(Script, AbsurdCountsTimesAndCoordinatesAreRefused) {
    const struct {
        std::string lines;
        int badLine; // 0: the script is accepted
        const char* mentions;
    } cases[] = {
        {"0 drag 1 1 2 2 1 2000000000", 1, "STEPS"},
        {"0 drag 1 1 2 2 1 10001", 1, "STEPS"},
        {"0 drag 1 1 2 2 1 10000", 0, ""},
        {"0 drag 1 1 2 2 0 99999999999", 1, "STEPS"},
        {"0 drag 1 1 2 2 1e300", 1, "SECONDS"},
        {"0 drag 1 1 2 2 1000001", 1, "SECONDS"},
        {"0 drag 1 1 2 2 1000000", 0, ""},
        {"0 drag 1 1 2 2 nan", 1, "SECONDS"},
        {"0 drag 1 1 2 2 inf", 1, "SECONDS"},
        {"0 drag 1 1 2 2 -0.5", 1, "SECONDS"},
        {"1e300 quit", 1, "beyond"},
        {"1000000.5 quit", 1, "beyond"},
        {"1000000 quit", 0, ""},
        {"1e400 quit", 1, "time"},
        {"nan quit", 1, "time"},
        {"inf quit", 1, "time"},
        {"+1e308 dump\n+1e308 quit", 1, "beyond"},
        {"999999 dump\n+2 quit", 2, "beyond"},
        {"0 tap 1e300 1", 1, "X and Y"},
        {"0 tap 1 -1000001", 1, "X and Y"},
        {"0 down 1000000 -1000000", 0, ""},
        {"0 drag -3e38 0 3e38 0 1", 1, "coordinates"},
        // The drags of one script together: 10 x 10000 STEPS pass, one more does not.
        {[] {
             std::string text;
             for (int i = 0; i < 10; ++i)
                 text += "0 drag 0 0 1 1 1 10000\n";
             return text + "1 drag 0 0 1 1 1 1";
         }(),
         11, "together"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.substr(0, 60));
        const ScriptParseResult result = parseScript(c.lines + "\n");
        if (c.badLine == 0) {
            EXPECT_TRUE(result.ok()) << result.error;
            continue;
        }
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.errorLine, c.badLine);
        EXPECT_EQ(result.error.rfind("line " + std::to_string(c.badLine) + ": ", 0), 0u) << result.error;
        EXPECT_NE(result.error.find(c.mentions), std::string::npos) << result.error;
        EXPECT_TRUE(result.commands.empty());
    }
}

} // namespace
