#include "engine/base/Log.hpp"

#include "engine/base/Trace.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace engine {

namespace {

// The bytes of a line longer than the bound that stay: up to the bound, backed off to the start of a UTF-8
// character cut there. `text` holds at least one byte past the bound.
std::size_t keptLength(std::string_view text) {
    std::size_t kept = kMaxLogTextBytes;
    // A UTF-8 character has at most three bytes after its first.
    while (kept > kMaxLogTextBytes - 3 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80)
        --kept;
    return kept;
}

// Sends one line out. `text` holds the line's first bytes: all of them when `length` (the whole line's) is
// within the bound, else at least one past it. It gets its line end, so the line goes to standard error in
// one write.
void writeLine(std::string& text, std::size_t length) {
    if (length > kMaxLogTextBytes) {
        text.resize(keptLength(text));
        text += "\xE2\x80\xA6 (" + std::to_string(length) + " bytes)";
    }
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    // Escaping a long line into a trace event costs more than writing it: only done when someone reads it.
    if (Trace::shared().hasSinks())
        trace(TraceEvent("log").str("text", std::string_view(text).substr(0, text.size() - 1)));
}

} // namespace

void log(const char* format, ...) {
    if (!format)
        return;
    // Formatted once into a buffer kept between calls, never larger than a bounded line; vsnprintf gives the
    // whole line's length besides.
    static thread_local std::string text;
    text.resize(kMaxLogTextBytes + 2);
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    if (length < 0)
        length = 0;
    text.resize(std::min<std::size_t>(static_cast<std::size_t>(length), kMaxLogTextBytes + 1));
    writeLine(text, static_cast<std::size_t>(length));
}

void logText(std::string_view label, std::string_view text) {
    static thread_local std::string line;
    line.assign(label.substr(0, kMaxLogTextBytes + 1));
    if (line.size() <= kMaxLogTextBytes)
        line.append(text.substr(0, kMaxLogTextBytes + 1 - line.size()));
    writeLine(line, label.size() + text.size());
}

} // namespace engine
