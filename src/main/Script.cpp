/*
 * Turns script text into a list of commands sorted by time. Each line loses its comment and outer
 * blanks, is split into words, gives up its time and passes the rest to parseCommand, which checks
 * the arguments and fills the command. Helpers report failure by false or by a message, where an
 * empty message means success. The first bad line ends the parse and discards the commands
 * gathered so far.
 */
#include "main/Script.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace {

using Phase = engine::EventDispatcher::TouchPhase;

// The cast gives "1000000" in messages; to_string on the double would give "1000000.000000".
const std::string kMaxSecondsText = std::to_string(static_cast<long>(kMaxScriptSeconds));
const std::string kCoordinateRange = " from -" + std::to_string(static_cast<long>(kMaxScriptCoordinate)) +
                                     " to " + std::to_string(static_cast<long>(kMaxScriptCoordinate));

// The whole text must be the number: "1.5" passes, "1.5x" fails because parsing stops before the
// x. from_chars ignores the locale and takes no leading blank or '+'. It does accept "inf" and
// "nan", which isfinite then refuses.
bool parseDouble(const std::string& text, double& out) {
    if (text.empty())
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// A coordinate: a number within the script's bounds, so a drag's arithmetic stays finite.
bool parseCoordinate(const std::string& text, float& out) {
    double value = 0;
    // The range is tested on the double, before narrowing to float.
    if (!parseDouble(text, value) || std::fabs(value) > kMaxScriptCoordinate)
        return false;
    out = static_cast<float>(value);
    return true;
}

// A duration or time in seconds: 0 or more and within the script's bounds.
bool parseSeconds(const std::string& text, double& out) {
    return parseDouble(text, out) && out >= 0 && out <= kMaxScriptSeconds;
}

// Whole numbers only: "1.5" stops at the dot and fails, and a value too large for int comes back
// as an error instead of wrapping.
bool parseInt(const std::string& text, int& out) {
    if (text.empty())
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// Screenshot names become one file in the screenshot folder: plain characters only, never a path.
bool isScreenshotName(const std::string& name) {
    // Refusing a leading '.' rules out "." and ".."; a '/' fails the character test below.
    if (name.empty() || name.size() > 200 || name[0] == '.' || name[0] == '-')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.';
    });
}

// Removing '\r' lets files with Windows line endings parse, as getline leaves that character at
// the end of the line.
std::string trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return "";
    std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Fills `command` from the words after the time; "" on success, else why the line is bad.
std::string parseCommand(const std::vector<std::string>& words, ScriptCommand& command) {
    // Needs at least one word, which parseScript ensures.
    const std::string& verb = words[0];
    const std::size_t args = words.size() - 1;
    // Reads two words without a bounds check, so each command tests its argument count before
    // calling it.
    auto point = [&words](std::size_t at, float& x, float& y) {
        return parseCoordinate(words[at], x) && parseCoordinate(words[at + 1], y);
    };

    static const std::pair<const char*, Phase> touches[] = {
        {"down", Phase::BEGAN}, {"move", Phase::MOVED}, {"up", Phase::ENDED}, {"cancel", Phase::CANCELLED}};
    for (const auto& [name, phase] : touches) {
        if (verb != name)
            continue;
        if (args != 2 && args != 3)
            return verb + " takes X Y [ID]";
        command.kind = ScriptCommand::Kind::TOUCH;
        command.phase = phase;
        if (!point(1, command.x, command.y))
            return verb + ": X and Y must be numbers" + kCoordinateRange;
        // Without an ID the command keeps finger 0, the one that taps and drags use.
        if (args == 3 && (!parseInt(words[3], command.id) || command.id < 0))
            return verb + ": ID must be a finger number 0 or more";
        return "";
    }
    if (verb == "tap") {
        if (args != 2)
            return "tap takes X Y";
        command.kind = ScriptCommand::Kind::TAP;
        return point(1, command.x, command.y)
                   ? ""
                   : std::string("tap: X and Y must be numbers") + kCoordinateRange;
    }
    if (verb == "drag") {
        if (args != 5 && args != 6)
            return "drag takes X1 Y1 X2 Y2 SECONDS [STEPS]";
        command.kind = ScriptCommand::Kind::DRAG;
        if (!point(1, command.x, command.y) || !point(3, command.x2, command.y2))
            return std::string("drag: coordinates must be numbers") + kCoordinateRange;
        if (!parseSeconds(words[5], command.seconds))
            return "drag: SECONDS must be a number from 0 to " + kMaxSecondsText;
        // Leaving STEPS out keeps `steps` at 0, which the player takes as one move a frame. A
        // written 0 is refused, so it cannot be mistaken for that.
        if (args == 6 &&
            (!parseInt(words[6], command.steps) || command.steps < 1 || command.steps > kMaxDragSteps))
            return "drag: STEPS must be a whole number from 1 to " + std::to_string(kMaxDragSteps);
        return "";
    }
    if (verb == "key") {
        if (args != 1 || words[1] != "back")
            return "key takes back";
        command.kind = ScriptCommand::Kind::BACK_KEY;
        return "";
    }
    if (verb == "gate") {
        if (args != 1 || (words[1] != "pass" && words[1] != "close"))
            return "gate takes pass or close";
        command.kind = ScriptCommand::Kind::GATE;
        command.pass = words[1] == "pass";
        return "";
    }
    if (verb == "screenshot") {
        if (args != 1)
            return "screenshot takes NAME";
        if (!isScreenshotName(words[1]))
            return "screenshot: NAME may hold letters, digits, '_', '-' and '.'";
        command.kind = ScriptCommand::Kind::SCREENSHOT;
        command.name = words[1];
        return "";
    }
    // Commands that consist of the verb alone; a new one needs just a row here and a case in the
    // player.
    static const std::pair<const char*, ScriptCommand::Kind> plain[] = {
        {"background", ScriptCommand::Kind::BACKGROUND},
        {"foreground", ScriptCommand::Kind::FOREGROUND},
        {"resume-callback", ScriptCommand::Kind::RESUME_CALLBACK},
        {"dump", ScriptCommand::Kind::DUMP},
        {"quit", ScriptCommand::Kind::QUIT}};
    for (const auto& [name, kind] : plain) {
        if (verb != name)
            continue;
        if (args != 0)
            return verb + " takes no arguments";
        command.kind = kind;
        return "";
    }
    return "unknown command '" + verb + "'";
}

} // namespace

ScriptParseResult parseScript(const std::string& text) {
    ScriptParseResult result;
    std::istringstream input(text);
    std::string raw;
    // Relative times count from the line above in the file, not from the latest time so far. Lines
    // at 5, +2, 1 and +1 get the times 5, 7, 1 and 2, and run in the order 1, 2, 5, 7.
    double previousTime = 0;
    long dragSteps = 0;
    int lineNumber = 0;
    while (std::getline(input, raw)) {
        ++lineNumber;
        // Without a '#' find gives npos and substr keeps the whole line. A '#' cuts anywhere, even
        // inside a word.
        std::string line = trim(raw.substr(0, raw.find('#')));
        if (line.empty())
            continue;

        std::istringstream wordStream(line);
        std::vector<std::string> words;
        for (std::string word; wordStream >> word;)
            words.push_back(word);
        // Blanks the trim above keeps (vertical tab, form feed) still make an empty line.
        if (words.empty())
            continue;

        // Clears the list so that a failed parse never hands out part of a script.
        auto fail = [&](const std::string& why) {
            result.commands.clear();
            result.errorLine = lineNumber;
            result.error = "line " + std::to_string(lineNumber) + ": " + why;
            return result;
        };

        ScriptCommand command;
        command.line = lineNumber;
        const std::string when = words[0];
        bool relative = when[0] == '+';
        double seconds = 0;
        // The '+' is taken off first, since from_chars would refuse it. A lone "+" leaves an empty
        // text and fails, and "+-1" fails as negative.
        if (!parseDouble(relative ? when.substr(1) : when, seconds) || seconds < 0)
            return fail("expected a time T or +D before the command, got '" + when + "'");
        command.time = relative ? previousTime + seconds : seconds;
        // Tests the sum, so relative times cannot creep past the limit: "+600000" twice makes
        // 1200000 and is refused.
        if (command.time > kMaxScriptSeconds)
            return fail("the time " + when + " is beyond " + kMaxSecondsText + " s");
        previousTime = command.time;

        if (words.size() < 2)
            return fail("a time without a command");
        words.erase(words.begin());
        std::string why = parseCommand(words, command);
        if (!why.empty())
            return fail(why);
        // Counts written STEPS only; a drag without them adds 0. Ten drags of 10000 reach the
        // limit exactly and pass, one step more fails.
        if (command.kind == ScriptCommand::Kind::DRAG) {
            dragSteps += command.steps;
            if (dragSteps > kMaxScriptDragSteps)
                return fail("drag: the script's drags together take more than " +
                            std::to_string(kMaxScriptDragSteps) + " STEPS");
        }
        // Cut from the line instead of joined from the words, so the blanks inside the command
        // stay as written.
        command.text = trim(line.substr(when.size()));
        result.commands.push_back(std::move(command));
    }
    // Each command runs at its own time; lines written out of order still run by time.
    std::stable_sort(result.commands.begin(), result.commands.end(),
                     [](const ScriptCommand& a, const ScriptCommand& b) { return a.time < b.time; });
    return result;
}
