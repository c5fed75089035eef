#pragma once

#include <string_view>

namespace engine {

// The engine's log call: printf-style, one line, written to standard error and traced as a `log` event.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a line already made: no formatting pass over a long text.
void logText(std::string_view text);

} // namespace engine
