/*
 * A trace listener joins lines in one static string, which the flush hands to console.log and
 * empties.
 */
#include "engine/platform/web/BrowserConsoleTrace.hpp"

#include "engine/base/Trace.hpp"

#include <emscripten.h>

#include <string>

EM_JS(void, habit_console_lines, (const char* lines), { console.log(UTF8ToString(lines)); });

namespace engine {

namespace {

std::string& pending() {
    static std::string lines;
    return lines;
}

} // namespace

void traceToConsole() {
    Trace::shared().addListener([](const std::string& line) {
        std::string& lines = pending();
        if (!lines.empty())
            lines += '\n';
        lines += line;
    });
}

void flushConsoleTrace() {
    std::string& lines = pending();
    if (lines.empty())
        return;
    // UTF8ToString makes its own copy before the call returns, so the buffer can be cleared right
    // after.
    habit_console_lines(lines.c_str());
    lines.clear();
}

} // namespace engine
