#pragma once

namespace engine {

// The trace in the browser's console (the page's "trace": "console", which the browser tests read). Each
// console message costs the page a fraction of a millisecond, more with the developer tools attached, so
// the lines of a frame are gathered and written as one message once the frame's own work is done
// (flushConsoleTrace, called by the browser loop after each frame, and before the page's end).
void traceToConsole();
void flushConsoleTrace();

} // namespace engine
