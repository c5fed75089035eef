/*
 * Trace lines are gathered through a listener on the shared trace, and two helpers then parse such
 * lines as JSON and filter them. The helpers take plain string lists, so they work on lines from
 * any source.
 */
#include "support/TraceLines.hpp"

#include "engine/base/Trace.hpp"

namespace test {

TraceRecorder::TraceRecorder() {
    // The listener holds this object's address, so the destructor has to unregister it and the
    // class cannot be copied.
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
        // Documents cannot be copied, so a match is moved into the result.
        if (!doc.HasParseError() && doc["ev"] == ev)
            found.push_back(std::move(doc));
    }
    return found;
}

std::vector<std::pair<double, std::string>> soundStartsAndResumes(const std::vector<std::string>& lines) {
    std::vector<std::pair<double, std::string>> found;
    for (const auto& line : lines) {
        rapidjson::Document doc;
        doc.Parse(line.c_str());
        if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("op") || !doc["op"].IsString())
            continue;
        const std::string op = doc["op"].GetString();
        const std::string file = doc.HasMember("file") ? doc["file"].GetString() : "";
        // `rfind` from position 0 is a prefix test.
        if (file.rfind("sound/ui_base", 0) == 0 || (op != "play" && op != "resume" && op != "resumeAll"))
            continue;
        // A line without a file gives just "EV OP", with no trailing space.
        found.emplace_back(doc["t"].GetDouble(),
                           std::string(doc["ev"].GetString()) + " " + op + (file.empty() ? "" : " " + file));
    }
    return found;
}

} // namespace test
