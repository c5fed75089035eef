// The script parser of the command line: any text parses into time-ordered commands or names a bad line, and
// what it accepts stays within the script's bounds (times, coordinates, drag steps), so playing it costs
// memory in proportion to its length.

#include "FuzzEnvironment.hpp"
#include "FuzzTarget.hpp"

#include "main/Script.hpp"

#include <cmath>

HABIT_FUZZ_TARGET(script) {
    const ScriptParseResult result = parseScript(fuzz::text(data, size));
    if (!result.ok()) {
        HABIT_FUZZ_CHECK(result.errorLine > 0);
        return 0;
    }
    for (std::size_t i = 1; i < result.commands.size(); ++i)
        HABIT_FUZZ_CHECK(result.commands[i - 1].time <= result.commands[i].time);
    long dragSteps = 0;
    for (const ScriptCommand& command : result.commands) {
        HABIT_FUZZ_CHECK(command.line > 0);
        HABIT_FUZZ_CHECK(command.time >= 0 && command.time <= kMaxScriptSeconds);
        for (float coordinate : {command.x, command.y, command.x2, command.y2})
            HABIT_FUZZ_CHECK(std::fabs(coordinate) <= kMaxScriptCoordinate);
        if (command.kind == ScriptCommand::Kind::DRAG) {
            HABIT_FUZZ_CHECK(command.seconds >= 0 && command.seconds <= kMaxScriptSeconds);
            HABIT_FUZZ_CHECK(command.steps >= 0 && command.steps <= kMaxDragSteps);
            dragSteps += command.steps;
        }
    }
    HABIT_FUZZ_CHECK(dragSteps <= kMaxScriptDragSteps);
    return 0;
}
