#include "support/TraceLines.hpp"

#include "engine/base/Trace.hpp"

namespace test {

TraceRecorder::TraceRecorder() {
    id_ = engine::Trace::shared().addListener([this](const std::string& line) { lines.push_back(line); });
}

TraceRecorder::~TraceRecorder() {
    engine::Trace::shared().removeListener(id_);
}

std::vector<rapidjson::Document> parsedEvents(const std::vector<std::string>& lines, const char* ev) {
    std::vector<rapidjson::Document> found;
    for (const auto& line : lines) {
        rapidjson::Document doc;
        doc.Parse(line.c_str());
        if (!doc.HasParseError() && doc["ev"] == ev)
            found.push_back(std::move(doc));
    }
    return found;
}

} // namespace test
