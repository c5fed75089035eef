/*
 * Builds start-up answers as JSON text and checks what checkAnswerFile reports about them, line by
 * line, together with its status: 0 for no problems, 1 for problems, 2 for a file that is no
 * answer at all. The cases start from one good answer and swap single pieces of its text, write
 * the result into the test's temporary folder and let the checker read it from there. The same
 * answers also go through parseStartupAnswer, so that the checker and the game's log agree on the
 * wording of a problem. Later tests add a folder of pictures, the program's command line and the
 * shipped sample answers.
 */
#include "main/CheckAnswer.hpp"
#include "main/Program.hpp"
#include "net/StartupAnswer.hpp"
#include "support/Files.hpp"
#include "support/Harness.hpp"
#include "support/PictureBytes.hpp"
#include "support/TraceLines.hpp"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A complete answer with one event and one promoted app, in which each case replaces one piece.
const std::string kGood = R"({"popup_period": 24, "time": 1767225600000,
  "status_info": {"version_code": 1, "active": 1},
  "youtube_info": {"link": "https://v.example/c", "img": "https://cdn.example/p/youtube.png"},
  "more_info": {"package": "com.example.more", "icon": "https://cdn.example/p/more.png"},
  "event_info": [EVENTS],
  "popup_list": [APPS]})";
// The cases edit this record by searching for exact text, so its spacing and quotes matter. The
// quoted "1" occurs only as the tbl_key, as interval and fix_date hold bare numbers; replacing it
// therefore gives the event a new key and nothing else.
const std::string kEvent =
    R"({"tbl_key": "1", "event_name": "E", "interval": 1, "event_link": "https://e.example/1",
  "img_url": "https://cdn.example/p/event.png", "btn_text": "Go", "fix_date": 1})";
const std::string kApp =
    R"({"package": "com.example.app", "img_url": "https://cdn.example/p/", "img": "app.png",
  "img_text": "App", "fix_date": 2})";

// Either argument may hold several records joined by commas, or text that is no record. The
// lengths 6 and 4 are those of the placeholders EVENTS and APPS. The events go in first, so their
// text must not contain "APPS", or the apps would land inside an event.
std::string answerWith(const std::string& events, const std::string& apps) {
    std::string answer = kGood;
    answer.replace(answer.find("EVENTS"), 6, events);
    answer.replace(answer.find("APPS"), 4, apps);
    return answer;
}

// The event (or app) with `from` replaced by `to`.
std::string edited(std::string record, const std::string& from, const std::string& to) {
    // Only the first match is replaced. When the text is not there, the expectation fails the test
    // but lets it go on, and the check below keeps replace() from throwing on npos; the record
    // then comes back unchanged.
    const std::size_t at = record.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        record.replace(at, from.size(), to);
    return record;
}

// A newline at the end of the text adds no empty last line, so the last element is the report's
// summary line. check() and the summary test rely on that.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class CheckAnswerTest : public test::HeadlessTest {
protected:
    std::string file(const std::string& name, const std::string& bytes) {
        // The name is appended without a separator, so tempDir() has to end in a slash.
        const std::string path = tempDir() + name;
        test::writeFile(path, bytes);
        return path;
    }
    // The problem lines of a check (the summary line dropped) and its status.
    std::pair<std::vector<std::string>, int> check(const std::string& answer,
                                                   const std::string& pictures = "") {
        // Each call writes the same answer.json, replacing the one of the case before. Without a
        // pictures folder the argument is empty, and the checker looks only at the answer itself.
        const AnswerCheck result = checkAnswerFile(file("answer.json", answer), pictures);
        std::vector<std::string> lines = linesOf(result.report);
        EXPECT_FALSE(lines.empty());
        // pop_back() on an empty vector is undefined, and the expectation above does not stop the
        // test.
        if (!lines.empty())
            lines.pop_back();
        return {lines, result.status};
    }
};

TEST_F(CheckAnswerTest, BrokenAnswersNameEachProblemByItsPath) {
    const std::string ev = kEvent, app = kApp;
    // `lines` holds the expected problem lines in the order of the report, without the summary. It
    // stays empty for status 2, where it is not compared.
    struct Case {
        const char* name;
        std::string answer;
        std::vector<std::string> lines;
        int status;
    };
    // Some cases give fewer or more lines than pieces changed. One misspelt btn_text gives two
    // lines: the unknown key, and the missing one that costs the record. An event with both a
    // numeric name and a string interval gives one line, as the name already skips the record; the
    // next case shows that the interval is reported once the record is kept. Numbers are clamped
    // or cut: 1e12 reads as 2147483647 and 2.5 as 2. Of two "active" keys the first counts, so 0
    // wins over 1.
    const Case cases[] = {
        {"a good answer", answerWith(ev, app), {}, 0},
        {"a typo in a top-level key",
         edited(answerWith(ev, app), "\"popup_period\"", "\"popup_peroid\""),
         {"popup_peroid: unknown key (ignored; did you mean \"popup_period\"?)"},
         1},
        {"a typo in a record's key",
         answerWith(ev + "," + ev + "," + edited(ev, "btn_text", "btn_txt"), app),
         {"event_info[2].btn_txt: unknown key (ignored; did you mean \"btn_text\"?)",
          "event_info[2].btn_text: missing (the record is skipped)"},
         1},
        {"an unknown key far from every known one",
         edited(answerWith(ev, app), "\"time\"", "\"colour\": 1, \"time\""),
         {"colour: unknown key (ignored)"},
         1},
        {"a picture URL without .png",
         answerWith(edited(ev, "event.png", "event.jpg"), app),
         {"event_info[0].img_url: no \".png\" in the name (the picture is never cached)"},
         1},
        {"a wrong type in a required string and in a number",
         answerWith(edited(edited(ev, "\"E\"", "7"), "\"interval\": 1", "\"interval\": \"1\""), app),
         {"event_info[0].event_name: a number, expected a string (the record is skipped)"},
         1},
        {"a wrong number type in a kept record",
         answerWith(edited(ev, "\"interval\": 1", "\"interval\": \"1\""), app),
         {"event_info[0].interval: a string, expected a number (read as 0)"},
         1},
        {"values the game clamps",
         edited(edited(answerWith(ev, edited(app, "\"fix_date\"", "\"view_order\": 2.5, \"fix_date\"")),
                       "\"popup_period\": 24", "\"popup_period\": 1e12"),
                "\"active\": 1", "\"active\": 1"),
         {"popup_period: 1000000000000 is beyond a 32-bit integer (read as 2147483647)",
          "popup_list[0].view_order: 2.5 is not a whole number (read as 2)"},
         1},
        {"a record that is not an object, and an app without a picture",
         answerWith("\"x\"", edited(app, "app.png", "")),
         {"event_info[0]: a string, expected an object (the record is skipped)",
          "popup_list[0].img: empty (the app is not promoted)"},
         1},
        {"a picture name the popup does not find",
         answerWith(ev, edited(app, "\"https://cdn.example/p/\"", "\"https://cdn.example/p/new_\"")),
         {"popup_list[0].img: the picture is cached as \"new_app.png\", the popup shows the file \"app.png\" "
          "(the "
          "popup shows a blank stand-in)"},
         1},
        {"a picture name with a folder in it",
         answerWith(edited(ev, "cdn.example/p/event.png", "cdn.example/p.png/event.png"), app),
         {"event_info[0].img_url: \"p.png/event.png\" is not one plain file name (the picture is never "
          "cached)"},
         1},
        {"two addresses under one name",
         answerWith(ev + "," + edited(edited(ev, "cdn.example/p/", "cdn.example/q/"), "\"1\"", "\"2\""), app),
         {"event_info[1].img_url: cached as \"event.png\", as the other address of event_info[0].img_url "
          "(only the "
          "picture fetched first is shown for both: a new picture needs a new name)"},
         1},
        {"the service switched off and a repeated key",
         edited(answerWith(ev, app), "\"active\": 1", "\"active\": 0, \"active\": 1"),
         {"status_info.active: repeated key (the first one counts)",
          "status_info.active: 0 (every child sees the maintenance notice; 1 runs the service)"},
         1},
        {"blocks of the wrong kind",
         edited(edited(answerWith(ev, app), "\"event_info\": [", "\"event_info\": {\"a\": ["), "],", "]},"),
         {"event_info: an object, expected an array (the events are left as they were)"},
         1},
        {"a tbl_key too long for the settings",
         answerWith(edited(ev, "\"tbl_key\": \"1\"", "\"tbl_key\": \"" + std::string(300, 'k') + "\""), app),
         {"event_info[0].tbl_key: 300 bytes, longer than 256 (the record is skipped)"},
         1},
        {"not JSON", "{\"time\": 1,", {}, 2},
        {"not an object", "[1, 2, 3]", {}, 2},
        {"too short", "{}", {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [lines, status] = check(c.answer);
        EXPECT_EQ(status, c.status);
        // With status 2 the report only tells why the file is no answer, and the summary test
        // below looks at that text.
        if (c.status != 2) {
            EXPECT_EQ(lines, c.lines);
        }

        // The game's own log lines for the same answer name the same places the same way.
        if (c.status == 2)
            continue;
        // The trace must be emptied after check() and before the parse, so that the log lines read
        // below come from this parse alone. Its return value is not needed, only what it logs.
        clearTrace();
        parseStartupAnswer(c.answer);
        for (const auto& log : test::parsedEvents(traceLines(), "log")) {
            const std::string text = log["text"].GetString();
            const std::size_t at = text.find(" :: ");
            // A log line without this separator names no place in the answer and has no
            // counterpart in the report.
            if (at == std::string::npos)
                continue;
            // The 4 is the length of " :: ". What follows is the place with its problem, for
            // example "event_info[2].btn_text: missing".
            const std::string place = text.substr(at + 4);
            // The report adds the consequence in brackets, as in "event_info[2].btn_text: missing
            // (the record is skipped)", so the log's text must be the start of a line, up to " (".
            // The check runs one way: a report line without a log line does not fail.
            const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.rfind(place + " (", 0) == 0;
            });
            EXPECT_TRUE(found) << text;
        }
    }
}

TEST_F(CheckAnswerTest, TheSummarySaysWhatTheGameLists) {
    const AnswerCheck good = checkAnswerFile(file("good.json", answerWith(kEvent, kApp)), "");
    EXPECT_EQ(good.status, 0);
    // The whole report is compared, so a good answer gives the summary line and nothing before it.
    EXPECT_EQ(good.report, tempDir() + "good.json: no problems; the game lists 1 event and 1 promoted app\n");

    // The second event loses its btn_text and is skipped, so of two events one is listed.
    const AnswerCheck broken = checkAnswerFile(
        file("broken.json", answerWith(kEvent + "," + edited(kEvent, "\"btn_text\": \"Go\", ", ""), kApp)),
        "");
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(
        linesOf(broken.report).back(),
        tempDir() +
            "broken.json: 1 problem, 1 of them skips a record; the game lists 1 event and 1 promoted app");

    const AnswerCheck cut = checkAnswerFile(file("cut.json", "{\"time\": 1,"), "");
    // The text in the inner brackets is RapidJSON's own error message. The answer is 11 characters
    // long, so offset 11 is its end, just after the comma, where the next member's name should
    // start.
    EXPECT_EQ(cut.report, tempDir() +
                              "cut.json: not an answer: not JSON (Missing a name for object member.) at "
                              "offset 11\n");
    // This file was never written: one that cannot be read gives the same status as one that is
    // not JSON.
    const AnswerCheck missing = checkAnswerFile(tempDir() + "none.json", "");
    EXPECT_EQ(missing.status, 2);
}

// With a pictures folder every picture the answer names goes through the game's picture guard.
TEST_F(CheckAnswerTest, PicturesAreLookedUpAndGuarded) {
    const std::string dir = tempDir() + "pictures";
    test::writeFile(dir + "/youtube.png", test::zeroPng(100, 80));
    test::writeFile(dir + "/more.png", test::zeroPng(100, 80));
    test::writeFile(dir + "/event.png", test::jpegWithFrame(0xC0, 600, 400)); // a JPEG under a .png name
    test::writeFile(dir + "/app.png", test::zeroPng(9000, 9000, 8, test::kRgba, 2));
    test::writeFile(dir + "/second.png", "<html>not found</html>");
    // The tbl_keys differ so that the events stay separate records. The second address carries a
    // query, "?v=2", which is not part of the file name looked up; the third names a picture that
    // is not in the folder.
    const std::string answer =
        answerWith(kEvent + "," + edited(edited(kEvent, "event.png", "second.png?v=2"), "\"1\"", "\"2\"") +
                       "," + edited(edited(kEvent, "event.png", "gone.png"), "\"1\"", "\"3\""),
                   kApp);
    const auto [lines, status] = check(answer, dir);
    EXPECT_EQ(status, 1);
    // Five pictures are found and three lines remain, so the JPEG named event.png passes. A wrong
    // count has to end the test here, before the lines are read by index.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "event_info[1].img_url: second.png is not a picture the game shows (the picture is refused: "
              "not a PNG or JPEG whose header gives its size)");
    EXPECT_EQ(lines[1], "event_info[2].img_url: gone.png does not exist in " + dir +
                            " (the picture cannot be fetched)");
    // Only the start is compared, since the limits themselves follow in the brackets.
    EXPECT_EQ(lines[2].rfind("popup_list[0].img: 9000 x 9000 is beyond the picture limits (", 0), 0u)
        << lines[2];
}

// The command line: the checker's exit status is the program's, and --pictures needs --check-answer.
TEST_F(CheckAnswerTest, TheProgramExitsWithTheChecksStatus) {
    EXPECT_EQ(runProgram({"--check-answer", file("a.json", answerWith(kEvent, kApp))}), 0);
    // Renaming the key leaves the event without its img_url, which is a problem in an answer that
    // can still be read, hence 1 and not 2.
    EXPECT_EQ(
        runProgram({"--check-answer", file("b.json", answerWith(edited(kEvent, "img_url", "img"), kApp))}),
        1);
    EXPECT_EQ(runProgram({"--check-answer", file("c.json", "<html></html>")}), 2);
    EXPECT_EQ(runProgram({"--pictures", tempDir()}), 2);
}

// Every answer the repository ships is one the game shows whole.
TEST_F(CheckAnswerTest, TheShippedAnswersHaveNoProblems) {
    // The pictures folder is passed too, so a sample picture that is missing or refused fails this
    // test as much as a wrong key does.
    const std::string data = std::string(HABIT_ASSETS_DIR) + "/sample-service";
    for (const char* name : {"startup_ko.json", "startup_en.json"}) {
        SCOPED_TRACE(name);
        const AnswerCheck result = checkAnswerFile(data + "/" + name, data + "/pictures");
        EXPECT_EQ(result.status, 0) << result.report;
    }
}

} // namespace
