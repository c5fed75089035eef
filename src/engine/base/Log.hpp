#pragma once

#include <cstddef>
#include <string_view>

namespace engine {

// The longest text a log line carries. A longer line (a whole service answer, a URL from one) keeps its first
// bytes up to this, cut between UTF-8 characters, followed by "… (N bytes)" with N the whole line's length:
// what the log and the trace hold never grows with what a server sends.
constexpr std::size_t kMaxLogTextBytes = 4096;

// The engine's log call: printf-style, one line, written to standard error and traced as a `log` event.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a line of a label and a text (a long one from outside): no formatting pass, and only the
// bytes that stay are copied.
void logText(std::string_view label, std::string_view text);

} // namespace engine
