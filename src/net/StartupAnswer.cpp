#include "net/StartupAnswer.hpp"

#include "engine/base/JsonMembers.hpp"
#include "engine/base/Log.hpp"

#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The answer is read by the start-up exchange's response handler; its log lines carry that name.
constexpr const char* kReader = "onHttpInitResultData";

using JsonValue = rapidjson::Value;

constexpr std::size_t kRecordsReserved = 64;

// An integer field; absent, null or not a number reads as 0 (a wrong type is logged).
int readInt(const JsonValue* v, const char* key) {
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
float readFloat(const JsonValue* v, const char* key) {
    if (!v || v->IsNull())
        return 0;
    if (v->IsNumber())
        return static_cast<float>(v->GetDouble());
    engine::log("____ %s, NOT A NUMBER :: %s", kReader, key);
    return 0;
}

// An optional string field: "" when absent, null or not a string.
std::string readString(const JsonValue* v) {
    if (v && v->IsString())
        return std::string(v->GetString(), v->GetStringLength());
    return "";
}

// A required string field: false when absent or not a string.
bool requireString(const JsonValue* v, std::string& out) {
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

// Reads one record into `event`; false (with a log line) when it is not one. A list holds hundreds of
// records: all fields of one are found in one walk over its members.
bool readEvent(const JsonValue& element, EventInfo& event) {
    static constexpr std::array<std::string_view, 7> kNames = {
        "tbl_key", "event_name", "event_link", "img_url", "btn_text", "interval", "fix_date"};
    if (element.IsObject()) {
        const auto [key, name, link, image, button, interval, fixDate] = engine::jsonMembers(element, kNames);
        if (requireString(key, event.tbl_key) && requireString(name, event.event_name) &&
            requireString(link, event.event_link) && requireString(image, event.img_url) &&
            requireString(button, event.btn_text)) {
            if (event.tbl_key.size() > kMaxEventKeyBytes) {
                engine::log("____ %s, EVENT RECORD SKIPPED :: %s", kReader, "tbl_key is too long");
                return false;
            }
            event.interval = readFloat(interval, "interval");
            event.fix_date = readFloat(fixDate, "fix_date");
            return true;
        }
    }
    engine::log("____ %s, EVENT RECORD SKIPPED :: %s", kReader, "a required string is missing");
    return false;
}

bool readApp(const JsonValue& element, PopupInfo& app) {
    static constexpr std::array<std::string_view, 7> kNames = {
        "package", "img_url", "img", "img_text", "view_order", "apple_id", "fix_date"};
    if (element.IsObject()) {
        const auto [package, imageUrl, image, caption, viewOrder, appleId, fixDate] =
            engine::jsonMembers(element, kNames);
        if (requireString(package, app.package) && requireString(imageUrl, app.img_url) &&
            requireString(image, app.img) && requireString(caption, app.img_text)) {
            app.view_order = readInt(viewOrder, "view_order");
            if (!requireString(appleId, app.apple_id))
                app.apple_id = app.package;
            app.fix_date = readFloat(fixDate, "fix_date");
            return true;
        }
    }
    engine::log("____ %s, APP RECORD SKIPPED :: %s", kReader, "a required string is missing");
    return false;
}

// A list of records: nothing when the key is absent or null (or, with a log line, not an array); otherwise
// every element that reads as a record, in order.
template <typename Record>
std::optional<std::vector<Record>> readList(const JsonValue* list, const char* key,
                                            bool (*read)(const JsonValue&, Record&)) {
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
    // Each record is read where it is kept; one that does not read is dropped again.
    for (const JsonValue& element : list->GetArray())
        if (!read(element, records.emplace_back()))
            records.pop_back();
    return records;
}

} // namespace

std::optional<StartupAnswer> parseStartupAnswer(std::string body) {
    // A UTF-8 byte-order mark before the JSON text may be ignored (RFC 8259); the answer is what follows it.
    const std::size_t start = body.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (body.size() - start <= 2)
        return std::nullopt;

    rapidjson::Document doc;
    // Iterative parsing: a deeply nested answer must not exhaust the stack. Parsed in place (the strings
    // then point into the body), so no string is copied twice.
    doc.ParseInsitu<rapidjson::kParseIterativeFlag>(body.data() + start);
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

    static constexpr std::array<std::string_view, 8> kNames = {"popup_period", "review_period", "time",
                                                               "status_info",  "youtube_info",  "more_info",
                                                               "event_info",   "popup_list"};
    const auto [popupPeriod, reviewPeriod, time, status, youtube, more, events, apps] =
        engine::jsonMembers(doc, kNames);
    StartupAnswer answer;
    answer.popupPeriodHours = readInt(popupPeriod, "popup_period");
    (void)readInt(reviewPeriod, "review_period");
    answer.serverTime = readFloat(time, "time");

    if (presentAndNotNull(status)) {
        if (status->IsObject()) {
            static constexpr std::array<std::string_view, 2> kStatusNames = {"version_code", "active"};
            const auto [versionCode, active] = engine::jsonMembers(*status, kStatusNames);
            answer.status =
                StartupAnswer::Status{readInt(versionCode, "version_code"), readInt(active, "active")};
        } else {
            engine::log("____ %s, status_info IS NOT AN OBJECT", kReader);
        }
    }

    if (hasMembers(youtube)) {
        static constexpr std::array<std::string_view, 2> kVideoNames = {"link", "img"};
        const auto [link, image] = engine::jsonMembers(*youtube, kVideoNames);
        answer.youtube = StartupAnswer::Video{readString(link), readString(image)};
    }

    if (hasMembers(more)) {
        static constexpr std::array<std::string_view, 2> kMoreNames = {"package", "icon"};
        const auto [package, icon] = engine::jsonMembers(*more, kMoreNames);
        answer.more = StartupAnswer::MoreApps{readString(package), readString(icon)};
    }

    answer.events = readList(events, "event_info", readEvent);
    answer.apps = readList(apps, "popup_list", readApp);
    return answer;
}
