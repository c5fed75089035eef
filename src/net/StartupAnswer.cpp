#include "net/StartupAnswer.hpp"

#include "app/PictureCache.hpp"
#include "engine/base/JsonMembers.hpp"
#include "engine/base/Log.hpp"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace {

// The answer is read by the start-up exchange's response handler; its log lines carry that name.
constexpr const char* kReader = "onHttpInitResultData";

constexpr const char* kEventSkipped = "EVENT RECORD SKIPPED";
constexpr const char* kAppSkipped = "APP RECORD SKIPPED";
constexpr const char* kNotANumber = "NOT A NUMBER";

using JsonValue = rapidjson::Value;

constexpr std::size_t kRecordsReserved = 64;

// Every key the game knows in each object of the answer, read or deliberately ignored.
constexpr std::array<std::string_view, 8> kTopNames = {"popup_period", "review_period", "time",
                                                       "status_info",  "youtube_info",  "more_info",
                                                       "event_info",   "popup_list"};
constexpr std::array<std::string_view, 5> kStatusNames = {"version_code", "active", "use_banner",
                                                          "use_interstitial", "language"};
constexpr std::array<std::string_view, 2> kVideoNames = {"link", "img"};
constexpr std::array<std::string_view, 4> kMoreNames = {"package", "icon", "view_order", "apple_id"};
constexpr std::array<std::string_view, 7> kEventNames = {"tbl_key",  "event_name", "event_link", "img_url",
                                                         "btn_text", "interval",   "fix_date"};
constexpr std::array<std::string_view, 7> kAppNames = {"package",    "img_url",  "img",     "img_text",
                                                       "view_order", "apple_id", "fix_date"};

// What a JSON value is, as a publisher reads it.
const char* kindOf(const JsonValue& v) {
    if (v.IsNull())
        return "null";
    if (v.IsBool())
        return "a boolean";
    if (v.IsString())
        return "a string";
    if (v.IsNumber())
        return "a number";
    if (v.IsArray())
        return "an array";
    return "an object";
}

std::string join(const std::string& prefix, std::string_view key) {
    std::string path = prefix;
    if (!path.empty())
        path += '.';
    path.append(key);
    return path;
}

std::string elementPath(const char* list, std::size_t index) {
    return std::string(list) + "[" + std::to_string(index) + "]";
}

// Edits between two keys (insertions, deletions, substitutions): the nearest known key of a likely typo.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string quoted(std::string_view text) {
    // Long or broken names are shown by their start: this goes to a terminal line.
    constexpr std::size_t kShown = 80;
    std::string shown(text.substr(0, kShown));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return "\"" + shown + (text.size() > kShown ? "...\"" : "\"");
}

// The one reading of an answer, reporting what it leaves out or reads otherwise to a sink.
class AnswerReader {
public:
    AnswerReader(const std::function<void(AnswerProblem)>& sink, bool everything,
                 std::vector<AnswerPicture>& pictures)
        : sink_(sink), everything_(everything), named_(pictures) {}

    bool everything() const { return everything_; }

    void report(std::string path, std::string what, std::string effect, const char* logTag = "") {
        if (sink_ && (everything_ || *logTag != '\0'))
            sink_(AnswerProblem{std::move(path), std::move(what), std::move(effect), logTag});
    }

    // The first member of each name in one walk (as engine::jsonMembers); when reporting everything, also
    // each member of another name and each repeated one.
    template <std::size_t N, typename Where>
    std::array<const JsonValue*, N>
    members(const JsonValue& object, const std::array<std::string_view, N>& names, const Where& where) {
        if (!everything_)
            return engine::jsonMembers(object, names);
        std::array<const JsonValue*, N> found{};
        for (const auto& m : object.GetObject()) {
            const std::string_view key(m.name.GetString(), m.name.GetStringLength());
            const auto known = std::find(names.begin(), names.end(), key);
            if (known == names.end()) {
                report(join(where(), key), "unknown key", ignoredKeyEffect(key, names));
                continue;
            }
            const std::size_t i = static_cast<std::size_t>(known - names.begin());
            if (found[i])
                report(join(where(), key), "repeated key", "the first one counts");
            else
                found[i] = &m.value;
        }
        return found;
    }

    // An integer field; absent, null or not a number reads as 0 (a wrong type is logged), a number beyond
    // the 32-bit range is clamped to it, a fraction is cut off.
    template <typename Where> int readInt(const JsonValue* v, const Where& where, std::string_view key) {
        if (!v || v->IsNull())
            return 0;
        if (v->IsInt())
            return v->GetInt();
        if (v->IsNumber()) {
            const double d = v->GetDouble();
            const int read = d >= 2147483647.0    ? 2147483647
                             : d <= -2147483648.0 ? -2147483647 - 1
                                                  : static_cast<int>(d);
            if (everything_)
                report(join(where(), key),
                       numberText(d) +
                           (std::trunc(d) == d ? " is beyond a 32-bit integer" : " is not a whole number"),
                       "read as " + std::to_string(read));
            return read;
        }
        report(join(where(), key), std::string(kindOf(*v)) + ", expected a number", "read as 0", kNotANumber);
        return 0;
    }

    // Any JSON number as a 32-bit float; absent, null or not a number reads as 0.
    template <typename Where> float readFloat(const JsonValue* v, const Where& where, std::string_view key) {
        if (!v || v->IsNull())
            return 0;
        if (v->IsNumber())
            return static_cast<float>(v->GetDouble());
        report(join(where(), key), std::string(kindOf(*v)) + ", expected a number", "read as 0", kNotANumber);
        return 0;
    }

    // An optional string field: "" when absent, null or not a string.
    template <typename Where>
    std::string readString(const JsonValue* v, const Where& where, std::string_view key, const char* effect) {
        if (v && v->IsString())
            return std::string(v->GetString(), v->GetStringLength());
        if (everything_)
            report(join(where(), key),
                   v && !v->IsNull() ? std::string(kindOf(*v)) + ", expected a string" : "missing", effect);
        return "";
    }

    // A required string field: false (reported with `tag`) when absent or not a string.
    template <typename Where>
    bool requireString(const JsonValue* v, std::string& out, const Where& where, std::string_view key,
                       const char* tag) {
        if (v && v->IsString()) {
            out.assign(v->GetString(), v->GetStringLength());
            return true;
        }
        report(join(where(), key), v ? std::string(kindOf(*v)) + ", expected a string" : "missing",
               "the record is skipped", tag);
        return false;
    }

    // The picture a URL names in the cache, when it has none (so it is never fetched and never shown) or
    // shares its name with another address of the answer (so only one of the two is ever fetched).
    void checkPictureUrl(const std::string& path, const std::string& url, const char* effect) {
        if (!everything_)
            return;
        const std::string name = PictureCache::nameForUrl(url);
        if (name.empty()) {
            report(path, noNameReason(url), effect);
            return;
        }
        const auto [seen, added] = pictures_.emplace(name, std::make_pair(url, path));
        if (added)
            named_.push_back(AnswerPicture{path, url, name});
        else if (seen->second.first != url)
            report(path, "cached as " + quoted(name) + ", as the other address of " + seen->second.second,
                   "only the picture fetched first is shown for both: a new picture needs a new name");
    }

private:
    static std::string numberText(double d) {
        std::string text = std::to_string(d);
        text.erase(text.find_last_not_of('0') + 1);
        if (!text.empty() && text.back() == '.')
            text.pop_back();
        return text;
    }

    template <std::size_t N>
    static std::string ignoredKeyEffect(std::string_view key, const std::array<std::string_view, N>& names) {
        std::string_view nearest;
        std::size_t best = std::max<std::size_t>(2, key.size() / 3) + 1;
        for (std::string_view name : names) {
            const std::size_t d = editDistance(key, name);
            if (d < best) {
                best = d;
                nearest = name;
            }
        }
        if (nearest.empty())
            return "ignored";
        return "ignored; did you mean " + quoted(nearest) + "?";
    }

    static std::string noNameReason(const std::string& url) {
        const std::size_t png = url.find(".png");
        if (png == std::string::npos)
            return "no \".png\" in the name";
        const std::size_t slash = url.rfind('/', png);
        if (slash == std::string::npos)
            return "no \"/\" before \".png\"";
        return quoted(url.substr(slash + 1)) + " is not one plain file name";
    }

    const std::function<void(AnswerProblem)>& sink_;
    bool everything_;
    std::map<std::string, std::pair<std::string, std::string>> pictures_; // name -> URL, path
    std::vector<AnswerPicture>& named_;
};

bool presentAndNotNull(const JsonValue* v) {
    return v && !v->IsNull();
}

// Reads one event into `event`; false when it is not one (every missing or wrong key is reported).
bool readEvent(AnswerReader& reader, const JsonValue& element, std::size_t index, EventInfo& event) {
    const auto where = [index] { return elementPath("event_info", index); };
    if (!element.IsObject()) {
        reader.report(where(), std::string(kindOf(element)) + ", expected an object", "the record is skipped",
                      kEventSkipped);
        return false;
    }
    const auto [key, name, link, image, button, interval, fixDate] =
        reader.members(element, kEventNames, where);
    // Every required string is looked at, so each one missing is named.
    bool complete = reader.requireString(key, event.tbl_key, where, "tbl_key", kEventSkipped);
    complete &= reader.requireString(name, event.event_name, where, "event_name", kEventSkipped);
    complete &= reader.requireString(link, event.event_link, where, "event_link", kEventSkipped);
    complete &= reader.requireString(image, event.img_url, where, "img_url", kEventSkipped);
    complete &= reader.requireString(button, event.btn_text, where, "btn_text", kEventSkipped);
    if (complete && event.tbl_key.size() > kMaxEventKeyBytes) {
        reader.report(join(where(), "tbl_key"),
                      std::to_string(event.tbl_key.size()) + " bytes, longer than " +
                          std::to_string(kMaxEventKeyBytes),
                      "the record is skipped", kEventSkipped);
        complete = false;
    }
    if (!complete)
        return false;
    event.interval = reader.readFloat(interval, where, "interval");
    event.fix_date = reader.readFloat(fixDate, where, "fix_date");
    // What the game passes over silently is looked at (and its path made) only for the answer checker.
    if (!reader.everything())
        return true;
    if (event.img_url.empty())
        reader.report(join(where(), "img_url"), "empty", "the event is not shown");
    else
        reader.checkPictureUrl(join(where(), "img_url"), event.img_url, "the picture is never cached");
    return true;
}

bool readApp(AnswerReader& reader, const JsonValue& element, std::size_t index, PopupInfo& app) {
    const auto where = [index] { return elementPath("popup_list", index); };
    if (!element.IsObject()) {
        reader.report(where(), std::string(kindOf(element)) + ", expected an object", "the record is skipped",
                      kAppSkipped);
        return false;
    }
    const auto [package, imageUrl, image, caption, viewOrder, appleId, fixDate] =
        reader.members(element, kAppNames, where);
    bool complete = reader.requireString(package, app.package, where, "package", kAppSkipped);
    complete &= reader.requireString(imageUrl, app.img_url, where, "img_url", kAppSkipped);
    complete &= reader.requireString(image, app.img, where, "img", kAppSkipped);
    complete &= reader.requireString(caption, app.img_text, where, "img_text", kAppSkipped);
    if (!complete)
        return false;
    app.view_order = reader.readInt(viewOrder, where, "view_order");
    app.fix_date = reader.readFloat(fixDate, where, "fix_date");
    if (appleId && appleId->IsString())
        app.apple_id.assign(appleId->GetString(), appleId->GetStringLength());
    else {
        if (presentAndNotNull(appleId))
            reader.report(join(where(), "apple_id"), std::string(kindOf(*appleId)) + ", expected a string",
                          "the package is used");
        app.apple_id = app.package;
    }
    if (!reader.everything())
        return true;
    if (app.img.empty() || app.img_url.empty()) {
        reader.report(join(where(), app.img.empty() ? "img" : "img_url"), "empty", "the app is not promoted");
        return true;
    }
    // The picture is fetched from img_url followed by img and cached under that URL's name; the popup shows
    // the cached file named `img`.
    const std::string url = app.img_url + app.img;
    const std::string cached = PictureCache::nameForUrl(url);
    if (!cached.empty() && cached != app.img)
        reader.report(join(where(), "img"),
                      "the picture is cached as " + quoted(cached) + ", the popup shows the file " +
                          quoted(app.img),
                      "the popup shows a blank stand-in");
    else
        reader.checkPictureUrl(join(where(), "img"), url, "the picture is never cached");
    return true;
}

// A list of records: nothing when the key is absent or null (or, reported, not an array); otherwise every
// element that reads as a record, in order, read over the records of `storage` where it has them.
template <typename Record>
std::optional<std::vector<Record>>
readList(AnswerReader& reader, const JsonValue* list, const char* key, const char* keptEffect,
         bool (*read)(AnswerReader&, const JsonValue&, std::size_t, Record&), std::vector<Record>* storage) {
    if (!presentAndNotNull(list))
        return std::nullopt;
    if (!list->IsArray()) {
        reader.report(key, std::string(kindOf(*list)) + ", expected an array", keptEffect, "NOT AN ARRAY");
        return std::nullopt;
    }
    std::vector<Record> records;
    if (storage)
        records.swap(*storage);
    // Room for the usual few records up front, not for every element: an array of a million zeros must
    // not reserve a million records (about 170 bytes each, for 2 bytes of answer).
    records.reserve(std::min<std::size_t>(list->Size(), kRecordsReserved));
    // Each record is read where it is kept; one that does not read is read over by the next element. A
    // record that reads sets every field, so nothing of the earlier answer's record stays.
    std::size_t kept = 0, index = 0;
    for (const JsonValue& element : list->GetArray()) {
        if (kept == records.size())
            records.emplace_back();
        if (read(reader, element, index++, records[kept]))
            ++kept;
    }
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(kept), records.end());
    // Room an earlier, longer list left is not kept beyond the usual reserve.
    if (records.capacity() > 2 * kept + kRecordsReserved)
        records.shrink_to_fit();
    return records;
}

// A header block: an object with members, else nothing (reported when it is there but not one).
bool isHeaderBlock(AnswerReader& reader, const JsonValue* block, const char* key) {
    if (!presentAndNotNull(block))
        return false;
    if (!block->IsObject()) {
        reader.report(key, std::string(kindOf(*block)) + ", expected an object", "the block is ignored");
        return false;
    }
    if (block->MemberCount() == 0) {
        reader.report(key, "empty", "the block is ignored");
        return false;
    }
    return true;
}

void readAnswer(AnswerReader& reader, const rapidjson::Document& doc, StartupAnswer& answer,
                AnswerStorage storage) {
    const auto top = [] { return std::string(); };
    const auto [popupPeriod, reviewPeriod, time, status, youtube, more, events, apps] =
        reader.members(doc, kTopNames, top);
    answer.popupPeriodHours = reader.readInt(popupPeriod, top, "popup_period");
    (void)reader.readInt(reviewPeriod, top, "review_period");
    answer.serverTime = reader.readFloat(time, top, "time");

    if (presentAndNotNull(status)) {
        if (status->IsObject()) {
            const auto in = [] { return std::string("status_info"); };
            const auto [versionCode, active, banner, interstitial, language] =
                reader.members(*status, kStatusNames, in);
            (void)banner, (void)interstitial, (void)language;
            answer.status = StartupAnswer::Status{reader.readInt(versionCode, in, "version_code"),
                                                  reader.readInt(active, in, "active")};
            if (reader.everything() && answer.status->serviceActive != 1)
                reader.report("status_info.active",
                              active ? std::to_string(answer.status->serviceActive) : "missing",
                              "every child sees the maintenance notice; 1 runs the service");
        } else {
            reader.report("status_info", std::string(kindOf(*status)) + ", expected an object",
                          "the block is ignored", "NOT AN OBJECT");
        }
    } else if (reader.everything()) {
        reader.report("status_info", "missing", "on a first launch the game shows the maintenance notice");
    }

    if (isHeaderBlock(reader, youtube, "youtube_info")) {
        const auto in = [] { return std::string("youtube_info"); };
        const auto [link, image] = reader.members(*youtube, kVideoNames, in);
        answer.youtube =
            StartupAnswer::Video{reader.readString(link, in, "link", "the video button opens nothing"),
                                 reader.readString(image, in, "img", "the video button is invisible")};
        if (!answer.youtube->image.empty())
            reader.checkPictureUrl("youtube_info.img", answer.youtube->image,
                                   "the picture is never cached: the video button is invisible");
    }

    if (isHeaderBlock(reader, more, "more_info")) {
        const auto in = [] { return std::string("more_info"); };
        const auto [package, icon, viewOrder, appleId] = reader.members(*more, kMoreNames, in);
        (void)viewOrder, (void)appleId;
        answer.more = StartupAnswer::MoreApps{
            reader.readString(package, in, "package", "the more-apps button opens nothing"),
            reader.readString(icon, in, "icon", "the more-apps button is invisible")};
        if (!answer.more->icon.empty())
            reader.checkPictureUrl("more_info.icon", answer.more->icon,
                                   "the picture is never cached: the more-apps button is invisible");
    }

    answer.events =
        readList(reader, events, "event_info", "the events are left as they were", readEvent, storage.events);
    answer.apps = readList(reader, apps, "popup_list", "the promoted apps are left as they were", readApp,
                           storage.apps);
}

} // namespace

std::string AnswerProblem::line() const {
    return path + ": " + what + (effect.empty() ? "" : " (" + effect + ")");
}

StartupAnswerReading readStartupAnswer(std::string body, const std::function<void(AnswerProblem)>& problems,
                                       bool everything, AnswerStorage storage) {
    StartupAnswerReading reading;
    // A UTF-8 byte-order mark before the JSON text may be ignored (RFC 8259); the answer is what follows it.
    const std::size_t start = body.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (body.size() - start <= 2) {
        reading.failure = "2 bytes or fewer";
        reading.failureKind = StartupAnswerReading::Failure::TooShort;
        return reading;
    }

    rapidjson::Document doc;
    // Iterative parsing: a deeply nested answer must not exhaust the stack. Parsed in place (the strings
    // then point into the body), so no string is copied twice.
    doc.ParseInsitu<rapidjson::kParseIterativeFlag>(body.data() + start);
    // An answer that is not a JSON object (an error page, a cut body, a number beyond the double range) holds
    // no start-up data.
    if (doc.HasParseError()) {
        reading.failure = std::string("not JSON (") + rapidjson::GetParseError_En(doc.GetParseError()) +
                          ") at offset " + std::to_string(doc.GetErrorOffset());
        reading.failureKind = StartupAnswerReading::Failure::NotJson;
        reading.errorOffset = doc.GetErrorOffset();
        return reading;
    }
    if (!doc.IsObject()) {
        reading.failure = std::string("not a JSON object but ") + kindOf(doc);
        reading.failureKind = StartupAnswerReading::Failure::NotAnObject;
        return reading;
    }
    AnswerReader reader(problems, everything, reading.pictures);
    readAnswer(reader, doc, reading.answer.emplace(), storage);
    return reading;
}

std::optional<StartupAnswer> parseStartupAnswer(std::string body, AnswerStorage storage) {
    const std::function<void(AnswerProblem)> log = [](const AnswerProblem& problem) {
        engine::log("____ %s, %s :: %s: %s", kReader, problem.logTag, problem.path.c_str(),
                    problem.what.c_str());
    };
    StartupAnswerReading reading = readStartupAnswer(std::move(body), log, false, storage);
    if (reading.failureKind == StartupAnswerReading::Failure::NotJson)
        engine::log("____ %s, NOT JSON :: offset %zu", kReader, reading.errorOffset);
    else if (reading.failureKind == StartupAnswerReading::Failure::NotAnObject)
        engine::log("____ %s, NOT AN OBJECT", kReader);
    return std::move(reading.answer);
}
