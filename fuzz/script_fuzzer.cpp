// The script parser of the command line: any text parses into time-ordered commands or names a bad line.

#include "FuzzEnvironment.hpp"
#include "FuzzTarget.hpp"

#include "main/Script.hpp"

HABIT_FUZZ_TARGET(script) {
    const ScriptParseResult result = parseScript(fuzz::text(data, size));
    if (!result.ok()) {
        HABIT_FUZZ_CHECK(result.errorLine > 0);
        return 0;
    }
    for (std::size_t i = 1; i < result.commands.size(); ++i)
        HABIT_FUZZ_CHECK(result.commands[i - 1].time <= result.commands[i].time);
    for (const ScriptCommand& command : result.commands)
        HABIT_FUZZ_CHECK(command.line > 0);
    return 0;
}
