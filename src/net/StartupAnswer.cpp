#include "net/StartupAnswer.hpp"

#include "engine/base/Log.hpp"

#include <rapidjson/document.h>

#include <algorithm>
#include <utility>

namespace {

// The answer is read by the start-up exchange's response handler; its log lines carry that name.
constexpr const char* kReader = "onHttpInitResultData";

using JsonValue = rapidjson::Value;

constexpr std::size_t kRecordsReserved = 64;

const JsonValue* member(const JsonValue& object, const char* key) {
    if (!object.IsObject())
        return nullptr;
    auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// An integer field; absent, null or not a number reads as 0 (a wrong type is logged).
int readInt(const JsonValue& object, const char* key) {
    const JsonValue* v = member(object, key);
    if (!v || v->IsNull())
        return 0;
    if (v->IsInt())
        return v->GetInt();
    if (v->IsNumber()) {
        double d = v->GetDouble();
        return d >= 2147483647.0 ? 2147483647 : d <= -2147483648.0 ? -2147483647 - 1 : static_cast<int>(d);
    }
    engine::log("____ %s, NOT A NUMBER :: %s", kReader, key);
    return 0;
}

// Any JSON number as a 32-bit float; absent, null or not a number reads as 0.
float readFloat(const JsonValue& object, const char* key) {
    const JsonValue* v = member(object, key);
    if (!v || v->IsNull())
        return 0;
    if (v->IsNumber())
        return static_cast<float>(v->GetDouble());
    engine::log("____ %s, NOT A NUMBER :: %s", kReader, key);
    return 0;
}

// An optional string field: "" when absent, null or not a string.
std::string readString(const JsonValue& object, const char* key) {
    const JsonValue* v = member(object, key);
    if (v && v->IsString())
        return std::string(v->GetString(), v->GetStringLength());
    return "";
}

// A required string field: false when absent or not a string.
bool requireString(const JsonValue& object, const char* key, std::string& out) {
    const JsonValue* v = member(object, key);
    if (!v || !v->IsString())
        return false;
    out.assign(v->GetString(), v->GetStringLength());
    return true;
}

bool presentAndNotNull(const JsonValue* v) {
    return v && !v->IsNull();
}

// An object that holds at least one member; the header blocks count only then.
bool hasMembers(const JsonValue* v) {
    return presentAndNotNull(v) && v->IsObject() && v->MemberCount() > 0;
}

std::optional<EventInfo> readEvent(const JsonValue& element) {
    EventInfo event;
    if (!element.IsObject() || !requireString(element, "tbl_key", event.tbl_key) ||
        !requireString(element, "event_name", event.event_name) ||
        !requireString(element, "event_link", event.event_link) ||
        !requireString(element, "img_url", event.img_url) ||
        !requireString(element, "btn_text", event.btn_text)) {
        engine::log("____ %s, EVENT RECORD SKIPPED :: %s", kReader, "a required string is missing");
        return std::nullopt;
    }
    if (event.tbl_key.size() > kMaxEventKeyBytes) {
        engine::log("____ %s, EVENT RECORD SKIPPED :: %s", kReader, "tbl_key is too long");
        return std::nullopt;
    }
    event.interval = readFloat(element, "interval");
    event.fix_date = readFloat(element, "fix_date");
    return event;
}

std::optional<PopupInfo> readApp(const JsonValue& element) {
    PopupInfo app;
    if (!element.IsObject() || !requireString(element, "package", app.package) ||
        !requireString(element, "img_url", app.img_url) || !requireString(element, "img", app.img) ||
        !requireString(element, "img_text", app.img_text)) {
        engine::log("____ %s, APP RECORD SKIPPED :: %s", kReader, "a required string is missing");
        return std::nullopt;
    }
    app.view_order = readInt(element, "view_order");
    if (!requireString(element, "apple_id", app.apple_id))
        app.apple_id = app.package;
    app.fix_date = readFloat(element, "fix_date");
    return app;
}

// A list of records: nothing when the key is absent or null (or, with a log line, not an array); otherwise
// every element that reads as a record, in order.
template <typename Record>
std::optional<std::vector<Record>> readList(const JsonValue& doc, const char* key,
                                            std::optional<Record> (*read)(const JsonValue&)) {
    const JsonValue* list = member(doc, key);
    if (!presentAndNotNull(list))
        return std::nullopt;
    if (!list->IsArray()) {
        engine::log("____ %s, %s IS NOT AN ARRAY", kReader, key);
        return std::nullopt;
    }
    std::vector<Record> records;
    // Room for the usual few records up front, not for every element: an array of a million zeros must
    // not reserve a million records (about 170 bytes each, for 2 bytes of answer).
    records.reserve(std::min<std::size_t>(list->Size(), kRecordsReserved));
    for (const JsonValue& element : list->GetArray())
        if (std::optional<Record> record = read(element))
            records.push_back(std::move(*record));
    return records;
}

} // namespace

std::optional<StartupAnswer> parseStartupAnswer(std::string_view body) {
    // A UTF-8 byte-order mark before the JSON text may be ignored (RFC 8259); the answer is what follows it.
    if (body.substr(0, 3) == "\xEF\xBB\xBF")
        body.remove_prefix(3);
    if (body.size() <= 2)
        return std::nullopt;

    rapidjson::Document doc;
    // Iterative parsing: a deeply nested answer must not exhaust the stack. Parsed in place in a copy of
    // the answer (which the strings then point into), so no string is copied twice.
    std::string text(body);
    doc.ParseInsitu<rapidjson::kParseIterativeFlag>(text.data());
    // An answer that is not a JSON object (an error page, a cut body, a number beyond the double range) holds
    // no start-up data.
    if (doc.HasParseError()) {
        engine::log("____ %s, NOT JSON :: offset %zu", kReader, doc.GetErrorOffset());
        return std::nullopt;
    }
    if (!doc.IsObject()) {
        engine::log("____ %s, NOT AN OBJECT", kReader);
        return std::nullopt;
    }

    StartupAnswer answer;
    answer.popupPeriodHours = readInt(doc, "popup_period");
    (void)readInt(doc, "review_period");
    answer.serverTime = readFloat(doc, "time");

    if (const JsonValue* status = member(doc, "status_info"); presentAndNotNull(status)) {
        if (status->IsObject())
            answer.status =
                StartupAnswer::Status{readInt(*status, "version_code"), readInt(*status, "active")};
        else
            engine::log("____ %s, status_info IS NOT AN OBJECT", kReader);
    }

    if (const JsonValue* youtube = member(doc, "youtube_info"); hasMembers(youtube))
        answer.youtube = StartupAnswer::Video{readString(*youtube, "link"), readString(*youtube, "img")};

    if (const JsonValue* more = member(doc, "more_info"); hasMembers(more))
        answer.more = StartupAnswer::MoreApps{readString(*more, "package"), readString(*more, "icon")};

    answer.events = readList(doc, "event_info", readEvent);
    answer.apps = readList(doc, "popup_list", readApp);
    return answer;
}
