#include "app/PictureCacheIndex.hpp"

#include "app/PictureCache.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/assets/FileWriter.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/base/JsonWriter.hpp"
#include "engine/base/Log.hpp"

#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

namespace {

constexpr double kDayMs = 24.0 * 3600 * 1000;
// The index is a few kilobytes; one beyond this is not the cache's and is started afresh.
constexpr std::size_t kMaxIndexBytes = 1024 * 1024;
constexpr const char* kEventKeyPrefix = "event_";

struct Entry {
    double named = 0;    // the service's clock (ms) when an answer last named it
    int exchange = 0;    // the exchange that last named it
    long long bytes = 0; // its file's size; 0 when no file is cached under the name
    bool refused = false;
};

struct Index {
    std::string dir; // the writable directory the index belongs to; "" = not loaded
    int exchanges = 0;
    std::map<std::string, Entry> pictures;
    std::map<std::string, Entry> events;
    // Of this process: what the current answer names (its first kMaxFiles names), and whether it named more:
    // then no other name is fetched until the next answer.
    std::set<std::string> namedNow;
    bool overflowed = false;
    double lastTime = 0;
    bool scanned = false;
};

Index& index() {
    static Index state;
    return state;
}

std::string indexPath(const std::string& dir) {
    return dir + PictureCacheIndex::kIndexFileName;
}

void readEntries(const rapidjson::Value& object, std::map<std::string, Entry>& into, std::size_t limit) {
    if (!object.IsObject())
        return;
    for (const auto& member : object.GetObject()) {
        if (into.size() >= limit)
            break;
        const rapidjson::Value& value = member.value;
        if (!value.IsObject())
            continue;
        Entry entry;
        if (value.HasMember("named") && value["named"].IsNumber())
            entry.named = value["named"].GetDouble();
        if (value.HasMember("exchange") && value["exchange"].IsInt())
            entry.exchange = value["exchange"].GetInt();
        if (value.HasMember("bytes") && value["bytes"].IsInt64())
            entry.bytes = std::max<long long>(0, value["bytes"].GetInt64());
        if (value.HasMember("refused") && value["refused"].IsBool())
            entry.refused = value["refused"].GetBool();
        into.emplace(std::string(member.name.GetString(), member.name.GetStringLength()), entry);
    }
}

// The index of the current writable directory, read from its file on first use.
Index& loaded() {
    Index& state = index();
    const std::string& dir = engine::FileUtils::shared().getWritablePath();
    if (state.dir == dir)
        return state;
    state = Index();
    state.dir = dir;
    const std::string path = indexPath(dir);
    if (!engine::FileUtils::shared().isFileExist(path))
        return state;
    const std::string text = engine::FileUtils::shared().getStringFromFile(path, kMaxIndexBytes);
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("format") || !doc["format"].IsInt() ||
        doc["format"].GetInt() != 1) {
        engine::log("PictureCache: %s cannot be read; the cache is counted afresh", path.c_str());
        return state;
    }
    if (doc.HasMember("exchanges") && doc["exchanges"].IsInt())
        state.exchanges = std::max(0, doc["exchanges"].GetInt());
    if (doc.HasMember("pictures"))
        readEntries(doc["pictures"], state.pictures, 4 * PictureCacheIndex::kMaxFiles);
    if (doc.HasMember("events"))
        readEntries(doc["events"], state.events, 1024);
    return state;
}

void writeEntries(engine::JsonWriter& out, const char* name, const std::map<std::string, Entry>& entries,
                  bool pictures) {
    out.key(name).beginObject();
    for (const auto& [key, entry] : entries) {
        out.key(key).beginObject().field("named", entry.named).field("exchange", entry.exchange);
        if (pictures)
            out.field("bytes", entry.bytes).field("refused", entry.refused);
        out.endObject();
    }
    out.endObject();
}

void save(const Index& state) {
    engine::JsonWriter out;
    out.beginObject().field("format", 1).field("exchanges", state.exchanges);
    writeEntries(out, "pictures", state.pictures, true);
    writeEntries(out, "events", state.events, false);
    std::string text = out.endObject().take();
    text += '\n';
    engine::FileWriter::shared().write(indexPath(state.dir), std::move(text));
}

// Removes the picture: its file (by the writer, in order with the writes), its settings key, its entry.
void removePicture(Index& state, const std::string& name) {
    if (const std::string path = PictureCache::pathOf(name); !path.empty())
        engine::FileWriter::shared().remove(path);
    engine::Settings::shared().deleteValueForKey(name);
    state.pictures.erase(name);
}

bool isStale(const Index& state, const Entry& entry, double now) {
    return state.exchanges - entry.exchange >= PictureCacheIndex::kStaleExchanges && now > 0 &&
           now - entry.named >= PictureCacheIndex::kStaleDays * kDayMs;
}

// Files and settings keys of the cache that the index does not know yet (an earlier version kept no index,
// a rest key written since the last answer) join it as named now, so they age like the rest.
void adoptUnknown(Index& state) {
    const Entry now{state.lastTime, state.exchanges, 0, false};
    if (!state.scanned) {
        state.scanned = true;
        std::error_code error;
        for (const auto& file : std::filesystem::directory_iterator(state.dir, error)) {
            const std::string name = file.path().filename().string();
            if (state.pictures.count(name) || PictureCache::pathOf(name).empty() ||
                !file.is_regular_file(error))
                continue;
            Entry entry = now;
            entry.bytes = static_cast<long long>(file.file_size(error));
            if (!error)
                state.pictures.emplace(name, entry);
        }
    }
    for (const auto& [key, value] : engine::Settings::shared().values()) {
        if (key.compare(0, std::char_traits<char>::length(kEventKeyPrefix), kEventKeyPrefix) == 0) {
            state.events.emplace(key, now);
        } else if (std::holds_alternative<bool>(value) && !PictureCache::pathOf(key).empty()) {
            state.pictures.emplace(key, now);
        }
    }
}

// Evicts the least recently named pictures that the current answer does not name, until the cache is within
// its size again.
bool evictBeyondSize(Index& state) {
    std::vector<std::tuple<int, double, std::string>> candidates;
    int files = 0;
    long long bytes = 0;
    for (const auto& [name, entry] : state.pictures) {
        if (entry.bytes <= 0)
            continue;
        ++files;
        bytes += entry.bytes;
        if (!state.namedNow.count(name))
            candidates.emplace_back(entry.exchange, entry.named, name);
    }
    std::sort(candidates.begin(), candidates.end());
    bool removed = false;
    for (const auto& [exchange, named, name] : candidates) {
        if (files <= PictureCacheIndex::kMaxFiles && bytes <= PictureCacheIndex::kMaxBytes)
            break;
        --files;
        bytes -= state.pictures[name].bytes;
        removePicture(state, name);
        removed = true;
    }
    return removed;
}

} // namespace

void PictureCacheIndex::noteAnswer(const std::deque<std::string>& queue, std::size_t firstUrl,
                                   const std::vector<std::string>& eventKeys, double serviceTimeMs) {
    Index& state = loaded();
    ++state.exchanges;
    state.lastTime = serviceTimeMs;
    adoptUnknown(state);
    state.namedNow.clear();
    state.overflowed = false;
    std::size_t beyond = 0;
    for (std::size_t i = firstUrl; i < queue.size(); ++i) {
        if (static_cast<int>(state.namedNow.size()) >= kMaxFiles) {
            // Counted, not kept: an answer of thousands of names costs no more than one of 64.
            beyond = queue.size() - i;
            state.overflowed = true;
            break;
        }
        const std::string name = PictureCache::nameForUrl(queue[i]);
        if (name.empty() || !state.namedNow.insert(name).second)
            continue;
        Entry& entry = state.pictures[name];
        entry.named = serviceTimeMs;
        entry.exchange = state.exchanges;
    }
    if (state.overflowed)
        engine::log(
            "____ %s, TOO MANY PICTURES :: the answer names %zu more after the %d the cache keeps; they "
            "are not fetched",
            "PictureCache", beyond, kMaxFiles);
    auto& settings = engine::Settings::shared();
    for (const std::string& key : eventKeys) {
        if (auto it = state.events.find(key); it != state.events.end()) {
            it->second.named = serviceTimeMs;
            it->second.exchange = state.exchanges;
        }
    }

    bool settingsChanged = false;
    for (auto it = state.pictures.begin(); it != state.pictures.end();) {
        const std::string name = it->first;
        const Entry entry = it->second;
        ++it;
        if (state.namedNow.count(name))
            continue;
        if (entry.refused && entry.bytes <= 0) {
            // Not named any more: a refusal is forgotten, so a picture of this name is fetched if it returns.
            state.pictures.erase(name);
        } else if (isStale(state, entry, serviceTimeMs)) {
            settingsChanged |= settings.hasKey(name);
            removePicture(state, name);
        }
    }
    for (auto it = state.events.begin(); it != state.events.end();) {
        if (isStale(state, it->second, serviceTimeMs) || !settings.hasKey(it->first)) {
            settingsChanged |= settings.hasKey(it->first);
            settings.deleteValueForKey(it->first);
            it = state.events.erase(it);
        } else {
            ++it;
        }
    }
    settingsChanged |= evictBeyondSize(state);
    save(state);
    if (settingsChanged)
        settings.flush();
}

bool PictureCacheIndex::needsDownload(const std::string& name) {
    Index& state = loaded();
    if (auto it = state.pictures.find(name); it != state.pictures.end() && it->second.refused) {
        engine::log("____ %s, PICTURE REFUSED BEFORE :: %s, not fetched again", "PictureCache", name.c_str());
        return false;
    }
    if (state.overflowed && !state.namedNow.count(name))
        return false;
    return !PictureCache::has(name);
}

bool PictureCacheIndex::mayStore(const std::string& name, long long bytes) {
    Index& state = loaded();
    long long named = bytes;
    for (const std::string& other : state.namedNow) {
        if (other == name)
            continue;
        if (auto it = state.pictures.find(other); it != state.pictures.end())
            named += it->second.bytes;
    }
    if (named <= kMaxBytes)
        return true;
    engine::log("____ %s, CACHE FULL :: %s, the pictures of this answer fill the cache's %lld bytes",
                "PictureCache", name.c_str(), kMaxBytes);
    return false;
}

void PictureCacheIndex::noteStored(const std::string& name, long long bytes) {
    Index& state = loaded();
    auto [it, added] = state.pictures.try_emplace(name);
    if (added) {
        it->second.named = state.lastTime;
        it->second.exchange = state.exchanges;
    }
    it->second.bytes = bytes;
    it->second.refused = false;
    // The picture just stored counts as named now: it is never the one evicted for itself.
    const bool wasNamed = !state.namedNow.insert(name).second;
    evictBeyondSize(state);
    if (!wasNamed)
        state.namedNow.erase(name);
    // Not saved here, so a picture costs one write, not two: the next answer saves the index, and a start
    // that finds a picture the index lacks (the program ended first) takes it in as named then.
}

void PictureCacheIndex::noteRefused(const std::string& name) {
    Index& state = loaded();
    auto [it, added] = state.pictures.try_emplace(name);
    if (added) {
        it->second.named = state.lastTime;
        it->second.exchange = state.exchanges;
    }
    it->second.refused = true;
    // Only a picture the game cannot show is ever fetched, so whatever lies under the name is of no use.
    if (it->second.bytes > 0 || added)
        engine::FileWriter::shared().remove(PictureCache::pathOf(name));
    it->second.bytes = 0;
    save(state);
}

void PictureCacheIndex::noteUndecodable(const std::string& name) {
    const std::string path = PictureCache::pathOf(name);
    if (path.empty())
        return;
    Index& state = loaded();
    engine::log(
        "____ %s, CACHED PICTURE UNREADABLE :: %s, removed; fetched again at the next start-up exchange",
        "PictureCache", name.c_str());
    engine::FileWriter::shared().remove(path);
    if (auto it = state.pictures.find(name); it != state.pictures.end())
        it->second.bytes = 0;
    save(state);
}

bool PictureCacheIndex::isRefused(const std::string& name) {
    Index& state = loaded();
    auto it = state.pictures.find(name);
    return it != state.pictures.end() && it->second.refused;
}

void PictureCacheIndex::reset() {
    index() = Index();
}
