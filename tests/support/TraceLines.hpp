#pragma once

#include <rapidjson/document.h>

#include <string>
#include <utility>
#include <vector>

namespace test {

// Collects the trace lines emitted while it lives.
class TraceRecorder {
public:
    TraceRecorder();
    ~TraceRecorder();
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    std::vector<std::string> lines;

private:
    int id_ = 0;
};

// The lines that parse as JSON and whose `ev` is `ev`, parsed, in order.
std::vector<rapidjson::Document> parsedEvents(const std::vector<std::string>& lines, const char* ev);

// The sound starts and resumes among the lines, in order, as (t, "EV OP [FILE]"): every `play`, `resume`
// and `resumeAll` of `sound`, `effects` and `music`, leaving out the buttons' clicks ("sound/ui_base...").
std::vector<std::pair<double, std::string>> soundStartsAndResumes(const std::vector<std::string>& lines);

} // namespace test
