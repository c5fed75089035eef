#pragma once

#include "engine/base/JsonWriter.hpp"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// One trace line under construction: `ev` first, then the fields in the order they are added.
class TraceEvent {
public:
    explicit TraceEvent(std::string_view ev);
    TraceEvent& str(std::string_view key, std::string_view value);
    TraceEvent& num(std::string_view key, double value);
    TraceEvent& integer(std::string_view key, long long value);
    TraceEvent& boolean(std::string_view key, bool value);
    TraceEvent& null(std::string_view key);
    TraceEvent& raw(std::string_view key, std::string_view json);
    const std::string& ev() const { return ev_; }
    // The fields after `ev`, as JSON members without braces.
    const std::string& fields() const { return fields_; }

private:
    TraceEvent& add(std::string_view key);
    std::string ev_;
    std::string fields_;
};

// The one sink of every outside effect (scene change, sound, music, HTTP, host call, setting, flush, log,
// exit). Each event becomes one JSON line with `t` (seconds of the engine clock, rounded to 1 ms) and `ev`.
class Trace {
public:
    static Trace& shared();

    // Writes lines to this file ("-" for standard output); false when it cannot be opened.
    bool open(const std::string& path);
    void close();
    // Where `t` comes from; by default 0.
    void setClock(std::function<double()> clock);
    bool hasClock() const { return static_cast<bool>(clock_); }
    // Every emitted line is also handed to the listeners (tests read the trace this way).
    int addListener(std::function<void(const std::string& line)> listener);
    void removeListener(int id);

    // True while a file or a listener takes the lines: callers may skip building an event nobody reads.
    bool hasSinks() const { return file_ != nullptr || !listeners_.empty(); }

    void emit(const TraceEvent& event);

private:
    std::FILE* file_ = nullptr;
    bool ownsFile_ = false;
    std::function<double()> clock_;
    std::vector<std::pair<int, std::function<void(const std::string&)>>> listeners_;
    int nextListenerId_ = 1;
};

// Convenience: builds and emits in one go, e.g. trace(TraceEvent("flush")).
inline void trace(const TraceEvent& event) {
    Trace::shared().emit(event);
}

} // namespace engine
