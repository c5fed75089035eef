#include "engine/base/Log.hpp"

#include "engine/platform/Trace.hpp"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace engine {

void log(const char* format, ...) {
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(args);

    std::fprintf(stderr, "%s\n", text.c_str());
    trace(TraceEvent("log").str("text", text));
}

} // namespace engine
