#include "engine/assets/Settings.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/assets/FileWriter.hpp"
#include "engine/base/JsonWriter.hpp"
#include "engine/base/Log.hpp"
#include "engine/base/RegularFile.hpp"
#include "engine/base/Trace.hpp"
#include "engine/base/Utf8.hpp"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace engine {

namespace {

// The file: {"format":1,"values":{"key":{"type":"int","value":3},...},"checksum":"<crc32>"}, where the
// checksum covers every byte before `,"checksum":"`. It lets a damaged file (a flipped bit that still parses)
// be told apart from a sound one; a file written by hand may leave it out.
constexpr int kFormat = 1;
const char* const kChecksumMarker = ",\"checksum\":\"";
const char* const kDefaultFileName = "settings.json";
// The store is a few kilobytes; a file beyond this is not read, and the store never writes one either, so
// what it writes always loads back.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

// A float as JSON text that reads back to the same bits. JSON has no NaN or infinity, so those are strings.
void writeFloat(JsonWriter& out, float value) {
    if (std::isnan(value)) {
        out.value("nan");
    } else if (std::isinf(value)) {
        out.value(value > 0 ? "inf" : "-inf");
    } else if (value == 0 && std::signbit(value)) {
        out.raw("-0.0"); // "-0" would parse as the integer 0 and lose the sign
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
        out.raw(text);
    }
}

const char* typeName(const Settings::Value& value) {
    switch (value.index()) {
    case 0:
        return "bool";
    case 1:
        return "int";
    case 2:
        return "float";
    default:
        return "string";
    }
}

// "values": {"key":{"type":"int","value":3},...}, in key order.
void writeValues(JsonWriter& out, const std::map<std::string, Settings::Value>& values) {
    out.key("values").beginObject();
    for (const auto& [key, value] : values) {
        out.key(key).beginObject().field("type", typeName(value)).key("value");
        if (const bool* b = std::get_if<bool>(&value))
            out.value(*b);
        else if (const int* i = std::get_if<int>(&value))
            out.value(*i);
        else if (const float* f = std::get_if<float>(&value))
            writeFloat(out, *f);
        else
            out.value(std::get<std::string>(value));
        out.endObject();
    }
    out.endObject();
}

// The standard CRC-32 (zlib's) of the bytes, as eight lower-case hex digits.
std::string checksumText(std::string_view covered) {
    const unsigned long crc =
        crc32_z(0, reinterpret_cast<const Bytef*>(covered.data()), static_cast<z_size_t>(covered.size()));
    char text[16];
    std::snprintf(text, sizeof text, "%08lx", crc);
    return text;
}

using Values = std::map<std::string, Settings::Value>;

// A string of the file as valid UTF-8. The parser checks the file's bytes, but a "\uDC00" escape (half of a
// surrogate pair) decodes to bytes that are not UTF-8: stored as they are, the next flush would write a file
// that no longer loads, and every setting would be lost with it.
std::string readableText(const rapidjson::Value& json) {
    const std::string_view text(json.GetString(), json.GetStringLength());
    bool changed = false;
    std::string valid = toValidUtf8(text, &changed);
    if (changed)
        log("Settings: a text holds an escape that is not a character; its bytes are replaced");
    return valid;
}

// Reads one entry's value by its declared type; false when the JSON value does not fit the type.
bool readValue(const std::string& type, const rapidjson::Value& json, Settings::Value& out) {
    if (type == "bool") {
        if (!json.IsBool())
            return false;
        out = json.GetBool();
    } else if (type == "int") {
        if (!json.IsInt())
            return false;
        out = json.GetInt();
    } else if (type == "float") {
        if (json.IsNumber()) {
            out = static_cast<float>(json.GetDouble());
        } else if (json.IsString()) {
            const std::string text = json.GetString();
            if (text == "nan")
                out = std::nanf("");
            else if (text == "inf")
                out = INFINITY;
            else if (text == "-inf")
                out = -INFINITY;
            else
                return false;
        } else {
            return false;
        }
    } else {
        if (!json.IsString())
            return false;
        out = readableText(json);
    }
    return true;
}

// Parses the file text into `values`; on a damaged file returns false with the reason.
bool parseSettings(const std::string& bytes, Values& values, std::string& reason, int& dropped) {
    dropped = 0;
    rapidjson::Document doc;
    // Iterative: a file nested arbitrarily deep costs heap, never the stack. No full-precision number
    // parsing: a float is written with 9 digits, which the normal parser reads back to the same float bits,
    // and the full-precision path of this RapidJSON misreads a zero with a large exponent ("0e85").
    doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(bytes.data(),
                                                                                      bytes.size());
    if (doc.HasParseError()) {
        reason = std::string(rapidjson::GetParseError_En(doc.GetParseError())) + " at offset " +
                 std::to_string(doc.GetErrorOffset());
        return false;
    }
    if (!doc.IsObject()) {
        reason = "not a JSON object";
        return false;
    }
    const rapidjson::Value* format = nullptr;
    const rapidjson::Value* entries = nullptr;
    const rapidjson::Value* checksum = nullptr;
    for (const auto& member : doc.GetObject()) {
        const std::string name(member.name.GetString(), member.name.GetStringLength());
        const rapidjson::Value** slot = name == "format"     ? &format
                                        : name == "values"   ? &entries
                                        : name == "checksum" ? &checksum
                                                             : nullptr;
        if (!slot || *slot) {
            reason = "unexpected member \"" + name + "\"";
            return false;
        }
        *slot = &member.value;
    }
    if (!format || !format->IsInt() || format->GetInt() != kFormat) {
        reason = "missing or unknown format";
        return false;
    }
    if (!entries || !entries->IsObject()) {
        reason = "\"values\" is not an object";
        return false;
    }
    if (checksum && !checksum->IsString()) {
        reason = "\"checksum\" is not a string";
        return false;
    }
    for (const auto& entry : entries->GetObject()) {
        const std::string key = readableText(entry.name);
        const rapidjson::Value& item = entry.value;
        if (!item.IsObject() || item.MemberCount() != 2 || !item.HasMember("type") ||
            !item.HasMember("value") || !item["type"].IsString()) {
            reason = "entry \"" + key + "\" is not {type, value}";
            return false;
        }
        const std::string type = item["type"].GetString();
        if (type != "bool" && type != "int" && type != "float" && type != "string") {
            reason = "entry \"" + key + "\" has unknown type \"" + type + "\"";
            return false;
        }
        Settings::Value value;
        if (!readValue(type, item["value"], value) || values.count(key)) {
            ++dropped;
            continue;
        }
        values.emplace(key, std::move(value));
    }
    if (checksum) {
        // JSON strings escape their quotes, so the marker cannot occur inside a key or value.
        const std::size_t covered = bytes.rfind(kChecksumMarker);
        if (covered == std::string::npos || checksumText(bytes.substr(0, covered)) != checksum->GetString()) {
            values.clear();
            reason = "checksum mismatch";
            return false;
        }
    }
    return true;
}

void traceSetting(const std::string& key, const Settings::Value& value) {
    TraceEvent event("setting");
    event.str("key", key).str("type", typeName(value));
    if (const bool* b = std::get_if<bool>(&value))
        event.boolean("value", *b);
    else if (const int* i = std::get_if<int>(&value))
        event.integer("value", *i);
    else if (const float* f = std::get_if<float>(&value); f && std::isfinite(*f))
        event.num("value", *f);
    else if (f)
        event.str("value", std::isnan(*f) ? "nan" : (*f > 0 ? "inf" : "-inf"));
    else
        event.str("value", std::get<std::string>(value));
    trace(event);
}

} // namespace

Settings& Settings::shared() {
    static Settings instance;
    return instance;
}

void Settings::load(const std::string& path) {
    path_ = path;
    values_.clear();
    FileRead read = readRegularFile(path, kMaxFileBytes);
    if (read.status == FileRead::Status::MISSING)
        return;
    if (read.status == FileRead::Status::NOT_A_FILE) {
        // Not ours to move or remove; flush leaves it alone too.
        log("Settings: %s %s; starting with defaults, which are not saved while it is there", path.c_str(),
            read.reason().c_str());
        return;
    }
    if (!read.ok()) {
        // A regular file that cannot be read (too large, an I/O error): set aside whole, so the next flush
        // writes a sound file without losing its bytes.
        const std::string badPath = path + ".bad";
        struct stat info {};
        const bool kept = ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                          ::rename(path.c_str(), badPath.c_str()) == 0;
        log("Settings: %s %s; starting with defaults%s%s", path.c_str(), read.reason().c_str(),
            kept ? ", moved to " : "", kept ? badPath.c_str() : "");
        return;
    }
    const std::string bytes(read.bytes.begin(), read.bytes.end());
    Values parsed;
    std::string reason;
    int dropped = 0;
    if (!parseSettings(bytes, parsed, reason, dropped)) {
        // Keep the damaged file for inspection; the next flush replaces it with a sound one.
        const std::string badPath = path + ".bad";
        const bool kept = writeFileAtomically(badPath, bytes);
        log("Settings: %s is damaged (%s); starting empty%s%s", path.c_str(), reason.c_str(),
            kept ? ", kept as " : "", kept ? badPath.c_str() : "");
        return;
    }
    if (dropped > 0)
        log("Settings: %s: dropped %d value(s) that do not match their type", path.c_str(), dropped);
    values_ = std::move(parsed);
}

bool Settings::getBoolForKey(const std::string& key, bool defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end())
        return defaultValue;
    const bool* value = std::get_if<bool>(&it->second);
    return value ? *value : defaultValue;
}

int Settings::getIntegerForKey(const std::string& key, int defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end())
        return defaultValue;
    const int* value = std::get_if<int>(&it->second);
    return value ? *value : defaultValue;
}

float Settings::getFloatForKey(const std::string& key, float defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end())
        return defaultValue;
    const float* value = std::get_if<float>(&it->second);
    return value ? *value : defaultValue;
}

std::string Settings::getStringForKey(const std::string& key, const std::string& defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end())
        return defaultValue;
    const std::string* value = std::get_if<std::string>(&it->second);
    return value ? *value : defaultValue;
}

bool Settings::hasKey(const std::string& key) const {
    return values_.count(key) != 0;
}

void Settings::setBoolForKey(const std::string& key, bool value) {
    values_[key] = value;
    traceSetting(key, values_[key]);
}

void Settings::setIntegerForKey(const std::string& key, int value) {
    values_[key] = value;
    traceSetting(key, values_[key]);
}

void Settings::setFloatForKey(const std::string& key, float value) {
    values_[key] = value;
    traceSetting(key, values_[key]);
}

void Settings::setStringForKey(const std::string& key, const std::string& value) {
    bool changed = false;
    std::string stored = toValidUtf8(value, &changed);
    if (changed)
        log("Settings: value of \"%s\" is not valid UTF-8; invalid bytes replaced", key.c_str());
    values_[key] = std::move(stored);
    traceSetting(key, values_[key]);
}

void Settings::deleteValueForKey(const std::string& key) {
    values_.erase(key);
}

bool Settings::flush() {
    if (path_.empty())
        path_ = FileUtils::shared().getWritablePath() + kDefaultFileName;
    std::string text;
    std::string refusal;
    if (!serialize(text, refusal)) {
        log("Settings: %s; trying again in %d s", refusal.c_str(), retryDelaySeconds_);
        trace(TraceEvent("flush").boolean("ok", false));
        writeFailed(false);
        return false;
    }
    // The text is made here, so what is written is the store as it is now; the disk work is the writer's.
    // `ok` is known at once when the writer does not defer, else the outcome comes later and true means
    // the write is on its way.
    auto outcome = std::make_shared<int>(-1);
    FileWriter::shared().write(path_, std::move(text), [this, outcome](bool ok) {
        *outcome = ok ? 1 : 0;
        trace(TraceEvent("flush").boolean("ok", ok));
        if (ok)
            writeSucceeded();
        else
            writeFailed(true);
    });
    return *outcome != 0;
}

void Settings::writeFailed(bool logIt) {
    if (logIt)
        log("Settings: %s is not saved; trying again in %d s", path_.c_str(), retryDelaySeconds_);
    retryWanted_ = true;
    retryAt_ = -1;
}

void Settings::writeSucceeded() {
    retryWanted_ = false;
    retryAt_ = -1;
    retryDelaySeconds_ = kFirstRetrySeconds;
}

void Settings::retryIfDue(double now) {
    if (!retryWanted_)
        return;
    if (retryAt_ < 0) {
        retryAt_ = now + retryDelaySeconds_;
        return;
    }
    if (now + 1e-9 < retryAt_)
        return;
    retryWanted_ = false;
    retryAt_ = -1;
    retryDelaySeconds_ = std::min(retryDelaySeconds_ * 2, kLastRetrySeconds);
    flush();
}

void Settings::clear() {
    if (retryWanted_)
        log("Settings: the last changes to %s were never saved", path_.c_str());
    values_.clear();
    writeSucceeded();
}

bool Settings::serialize(std::string& text, std::string& refusal) const {
    if (const std::string kind = nonFileKind(path_); !kind.empty()) {
        refusal = path_ + " is " + kind + ", not a file; the settings are not written";
        return false;
    }
    // Keys are taken as given on set; they are made valid UTF-8 here so one stray byte cannot make the whole
    // file unreadable.
    Values safe;
    for (const auto& [key, value] : values_) {
        safe.emplace(toValidUtf8(key), value);
    }
    // Backspace and form feed as \u0008 and \u000c, as the file has always had them: the same values give
    // the same bytes whichever version wrote them.
    JsonWriter out(JsonWriter::ShortEscapes::LINE_ENDS_AND_TAB);
    out.beginObject().field("format", kFormat);
    writeValues(out, safe);
    // The checksum covers every byte before its own member.
    const std::string checksum = checksumText(out.str());
    text = out.field("checksum", checksum).endObject().take();
    text += '\n';
    if (text.size() > kMaxFileBytes) {
        refusal = "the store has grown to " + std::to_string(text.size()) + " bytes, beyond the " +
                  std::to_string(kMaxFileBytes) + " it reads back; " + path_ + " is not written";
        return false;
    }
    return true;
}

} // namespace engine
