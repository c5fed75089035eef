/*
 * Turns events into JSON lines and hands them to an optional file and to registered listeners. An
 * event gathers its fields as finished text, each with a leading comma, so emit can paste them
 * straight after the time and the event name and close the brace. One shared object holds the
 * file, the clock and the listeners.
 */
#include "engine/base/Trace.hpp"

#include <cmath>

namespace engine {

TraceEvent::TraceEvent(std::string_view ev) : ev_(ev) {}

TraceEvent& TraceEvent::add(std::string_view key) {
    fields_ += ',';
    JsonWriter::appendEscaped(fields_, key);
    fields_ += ':';
    return *this;
}

TraceEvent& TraceEvent::str(std::string_view key, std::string_view value) {
    add(key);
    JsonWriter::appendEscaped(fields_, value);
    return *this;
}

TraceEvent& TraceEvent::num(std::string_view key, double value) {
    add(key);
    JsonWriter::appendNumber(fields_, value);
    return *this;
}

TraceEvent& TraceEvent::integer(std::string_view key, long long value) {
    add(key);
    fields_ += std::to_string(value);
    return *this;
}

TraceEvent& TraceEvent::boolean(std::string_view key, bool value) {
    add(key);
    fields_ += value ? "true" : "false";
    return *this;
}

TraceEvent& TraceEvent::null(std::string_view key) {
    add(key);
    fields_ += "null";
    return *this;
}

TraceEvent& TraceEvent::raw(std::string_view key, std::string_view json) {
    add(key);
    // A key without a value would break the line's JSON, so empty text is written as null.
    fields_.append(json.empty() ? std::string_view("null") : json);
    return *this;
}

Trace& Trace::shared() {
    // Never destroyed: logging may happen while other statics are torn down.
    static Trace* trace = new Trace();
    return *trace;
}

bool Trace::open(const std::string& path) {
    // The earlier file is flushed and let go first, and it stays closed even when the new path
    // cannot be opened.
    close();
    if (path == "-") {
        file_ = stdout;
        // Standard output belongs to the whole process, so close only flushes it.
        ownsFile_ = false;
        return true;
    }
    file_ = std::fopen(path.c_str(), "w");
    ownsFile_ = file_ != nullptr;
    return file_ != nullptr;
}

void Trace::close() {
    if (file_) {
        std::fflush(file_);
        if (ownsFile_)
            std::fclose(file_);
    }
    file_ = nullptr;
    ownsFile_ = false;
}

void Trace::setClock(std::function<double()> clock) {
    clock_ = std::move(clock);
}

int Trace::addListener(std::function<void(const std::string& line)> listener) {
    // Ids count up and are not handed out again after a removal, so an old id cannot remove a
    // newer listener.
    int id = nextListenerId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void Trace::removeListener(int id) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        if (it->first == id) {
            listeners_.erase(it);
            return;
        }
    }
}

void Trace::emit(const TraceEvent& event) {
    double t = clock_ ? clock_() : 0.0;
    // Rounds to whole milliseconds: 1.23456 becomes 1235 / 1000 = 1.235.
    t = std::round(t * 1000.0) / 1000.0;
    std::string line = "{\"t\":";
    JsonWriter::appendNumber(line, t);
    line += ",\"ev\":";
    JsonWriter::appendEscaped(line, event.ev());
    line += event.fields();
    line += '}';
    if (file_) {
        std::fputs(line.c_str(), file_);
        std::fputc('\n', file_);
        // A killed process keeps every line written so far.
        std::fflush(file_);
    }
    // A copy: listeners may add or remove listeners while they are called.
    auto listeners = listeners_;
    // Working from the copy, a listener removed during this loop still gets this line, and one
    // added during it does not.
    for (auto& [id, listener] : listeners)
        if (listener)
            listener(line);
}

} // namespace engine
