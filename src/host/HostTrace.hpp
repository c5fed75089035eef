#pragma once

#include <string>

// Reports one host action to the trace sink: {"ev":"host","call":call,"arg":arg}, with a null `arg` for an
// action that takes none. Every host implementation reports its actions the same way.
void traceHostCall(const char* call, const std::string* arg);
