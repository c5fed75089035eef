#pragma once

namespace engine {

// The engine's log call: printf-style, one line, written to standard error and traced as a `log` event.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace engine
