#include "engine/base/Log.hpp"

#include "engine/base/Trace.hpp"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace engine {

namespace {

// `text` ends with its line end, so the line goes to standard error in one write.
void writeLine(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    // Escaping a long line into a trace event costs more than writing it: only done when someone reads it.
    if (Trace::shared().hasSinks())
        trace(TraceEvent("log").str("text", text.substr(0, text.size() - 1)));
}

} // namespace

void log(const char* format, ...) {
    if (!format)
        return;
    // Formatted once into a buffer kept between calls (large lines, such as a whole service answer, are
    // common), with room for the line end so the line goes out in one write.
    static thread_local std::string text;
    if (text.capacity() < 256)
        text.reserve(256);
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    text.resize(text.capacity());
    int length = std::vsnprintf(text.data(), text.size(), format, copy);
    va_end(copy);
    if (length < 0) {
        length = 0;
    } else if (static_cast<std::size_t>(length) + 1 > text.size()) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
    }
    va_end(args);
    text.resize(static_cast<std::size_t>(length));
    text += '\n';
    writeLine(text);
}

void logText(std::string_view line) {
    static thread_local std::string text;
    text.assign(line);
    text += '\n';
    writeLine(text);
}

} // namespace engine
