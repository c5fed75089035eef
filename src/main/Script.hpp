#pragma once

#include "engine/scene/EventDispatcher.hpp"

#include <cstddef>
#include <string>
#include <vector>

// Bounds of a script: what it costs in memory, and the input it makes in one frame, stay in proportion to its
// length. A line beyond them is refused when the script is read.
constexpr std::size_t kMaxScriptBytes = 1024 * 1024; // the whole file
constexpr double kMaxScriptSeconds = 1e6;            // any line's time, and a drag's duration (11.5 days)
constexpr double kMaxScriptCoordinate = 1e6;         // |X| and |Y|, design points
constexpr int kMaxDragSteps = 10000;                 // STEPS of one drag
constexpr long kMaxScriptDragSteps = 100000;         // STEPS of all drags of the script together

// One line of a script: when it runs and what it does.
struct ScriptCommand {
    enum class Kind {
        TOUCH,
        TAP,
        DRAG,
        BACK_KEY,
        BACKGROUND,
        FOREGROUND,
        RESUME_CALLBACK,
        DUMP,
        SCREENSHOT,
        GATE,
        QUIT
    };

    double time = 0;  // virtual seconds since launch
    int line = 0;     // 1-based line number in the file
    std::string text; // the line without its time, comment and surrounding blanks (traced as `input`)
    Kind kind = Kind::QUIT;
    engine::EventDispatcher::TouchPhase phase = engine::EventDispatcher::TouchPhase::BEGAN; // TOUCH
    float x = 0, y = 0;   // TOUCH, TAP, DRAG start
    float x2 = 0, y2 = 0; // DRAG end
    int id = 0;           // TOUCH finger
    double seconds = 0;   // DRAG duration
    int steps = 0;        // DRAG moves; 0 = one a frame
    std::string name;     // SCREENSHOT
    bool pass = false;    // GATE: pass it (true) or close it
};

// The outcome of parsing: commands in the order they run (by time, file order among equal times), or the
// number of the first bad line and why.
struct ScriptParseResult {
    std::vector<ScriptCommand> commands;
    int errorLine = 0;
    std::string error;
    bool ok() const { return error.empty(); }
};

// Parses a whole script. Each line: a time ("T" absolute or "+D" after the previous line's time), then one
// command; "#" starts a comment; blank lines are ignored.
ScriptParseResult parseScript(const std::string& text);
