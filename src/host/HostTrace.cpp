/*
 * Builds and sends one trace event per call, with an explicit null for a missing argument.
 */
#include "host/HostTrace.hpp"

#include "engine/base/Trace.hpp"

void traceHostCall(const char* call, const std::string* arg) {
    engine::TraceEvent event("host");
    event.str("call", call);
    if (arg)
        event.str("arg", *arg);
    else
        event.null("arg");
    engine::trace(event);
}
