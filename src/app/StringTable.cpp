#include "app/StringTable.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/base/Log.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <map>

namespace {
constexpr unsigned kTableParseOptions = pugi::parse_default | pugi::parse_embed_pcdata;

// Steps `node` to its next sibling element and sets `text` to that element's own text, as text().get() gives
// it; false (and a null node) when there is none. Calls into the library cost as much as parsing here, so a
// step makes as few as it can: child_value() gives the text of an element in one call and "" for text and
// null nodes, so only an empty text needs type() to tell an empty element from a node to skip.
bool toNextElement(pugi::xml_node& node, std::string_view& text) {
    for (;;) {
        node = node.next_sibling();
        text = node.child_value();
        if (!text.empty())
            return true;
        switch (node.type()) {
        case pugi::node_element:
            return true;
        case pugi::node_null:
            return false;
        default:
            break;
        }
    }
}

// The key/text pairs of the document's "dict", in document order, as views into the document.
std::vector<StringTable::value_type> readPairs(const pugi::xml_document& doc, std::size_t fileSize) {
    std::vector<StringTable::value_type> pairs;
    pugi::xml_node key = doc.child("dict").child("key");
    if (!key)
        return pairs;
    // A key and its string take some 70 bytes of a table file, which sizes the list without regrowing it in
    // the usual case.
    pairs.reserve(fileSize / 48 + 1);
    // The elements after the key alternate between value and key.
    std::string_view keyText = key.child_value();
    bool keyWaiting = true;
    std::string_view text;
    for (pugi::xml_node node = key; toNextElement(node, text); keyWaiting = !keyWaiting) {
        if (keyWaiting)
            pairs.emplace_back(keyText, text);
        else
            keyText = text;
    }
    if (keyWaiting)
        pairs.emplace_back(keyText, std::string_view());
    return pairs;
}

// Byte order, as std::string compares; written out because the keys are a few bytes long and a call to
// memcmp per comparison costs more than comparing them.
bool keyLess(const StringTable::value_type& a, const StringTable::value_type& b) {
    std::size_t common = std::min(a.first.size(), b.first.size());
    for (std::size_t i = 0; i < common; ++i) {
        auto x = static_cast<unsigned char>(a.first[i]), y = static_cast<unsigned char>(b.first[i]);
        if (x != y)
            return x < y;
    }
    return a.first.size() < b.first.size();
}
} // namespace

StringTable::StringTable(std::vector<value_type> pairs) : entries(std::move(pairs)) {
    sortKeepingLastOfEachKey();
    ownTexts();
}

StringTable::StringTable(std::vector<value_type> pairs, std::unique_ptr<char[]> buffer, std::size_t size)
    : entries(std::move(pairs)) {
    if (entries.empty())
        return;
    sortKeepingLastOfEachKey();
    auto inBuffer = [begin = buffer.get(), end = buffer.get() + size](std::string_view text) {
        return text.empty() || (text.data() >= begin && text.data() + text.size() <= end);
    };
    if (std::all_of(entries.begin(), entries.end(),
                    [&](const value_type& entry) { return inBuffer(entry.first) && inBuffer(entry.second); }))
        texts = std::move(buffer);
    else
        ownTexts();
}

void StringTable::sortKeepingLastOfEachKey() {
    auto unordered =
        std::adjacent_find(entries.begin(), entries.end(),
                           [](const value_type& a, const value_type& b) { return !keyLess(a, b); });
    if (unordered == entries.end())
        return; // written in key order, the usual case
    if (entries.size() <= kSortInPlaceLimit) {
        // A small table is sorted by inserting each entry into the sorted front part: no allocation, and a
        // repeated key just replaces the text it is already holding.
        auto sortedEnd = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            value_type entry = *it;
            if (sortedEnd == entries.begin() || keyLess(sortedEnd[-1], entry)) {
                *sortedEnd++ = entry; // after all the keys so far
                continue;
            }
            auto at = std::lower_bound(entries.begin(), sortedEnd, entry, keyLess);
            if (at != sortedEnd && !keyLess(entry, *at)) { // the same key
                at->second = entry.second;
                continue;
            }
            std::move_backward(at, sortedEnd, sortedEnd + 1);
            *at = entry;
            ++sortedEnd;
        }
        entries.erase(sortedEnd, entries.end());
        return;
    }
    // A stable sort keeps repeated keys in their order, and the last of each run is the one that stays.
    std::stable_sort(entries.begin(), entries.end(), keyLess);
    auto kept = entries.begin();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        auto next = it + 1;
        if (next == entries.end() || keyLess(*it, *next))
            *kept++ = *it;
    }
    entries.erase(kept, entries.end());
}

StringTable::StringTable(const StringTable& other) : entries(other.entries) {
    ownTexts();
}

StringTable& StringTable::operator=(const StringTable& other) {
    if (this != &other)
        *this = StringTable(other);
    return *this;
}

void StringTable::ownTexts() {
    std::size_t bytes = 0;
    for (const value_type& entry : entries)
        bytes += entry.first.size() + entry.second.size();
    if (bytes == 0) {
        texts.reset();
        return;
    }
    std::unique_ptr<char[]> buffer(
        new char[bytes]); // uninitialised; the web build's libc++ lacks make_unique_for_overwrite
    char* out = buffer.get();
    auto copy = [&out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        std::string_view copied(out, text.size());
        out += text.size();
        return copied;
    };
    for (value_type& entry : entries)
        entry = {copy(entry.first), copy(entry.second)};
    texts = std::move(buffer);
}

StringTable::const_iterator StringTable::find(std::string_view key) const {
    const_iterator it = std::lower_bound(begin(), end(), value_type(key, {}), keyLess);
    return it != end() && it->first == key ? it : end();
}

bool operator==(const StringTable& a, const StringTable& b) {
    return a.entries == b.entries;
}

bool readStringTable(const char* data, std::size_t size, StringTable& out) {
    if (data && size >= 4) {
        // A UTF-8 file is parsed in a copy of its bytes that the table then keeps, so its texts stay where
        // the parser ended them. The copy ends with a NUL, as the library's own copy in load_buffer does,
        // which makes the two parses see the same text. Anything else (a file the parser refuses or had to
        // convert from another encoding) is parsed again from the original bytes below, as always.
        std::unique_ptr<char[]> buffer(new char[size + 1]);
        std::memcpy(buffer.get(), data, size);
        buffer[size] = '\0';
        pugi::xml_document doc;
        pugi::xml_parse_result parsed = doc.load_buffer_inplace(buffer.get(), size + 1, kTableParseOptions);
        if (parsed && parsed.encoding == pugi::encoding_utf8) {
            out = StringTable(readPairs(doc, size), std::move(buffer), size + 1);
            return true;
        }
    }
    pugi::xml_document doc;
    if (!data || size == 0 || !doc.load_buffer(data, size, kTableParseOptions))
        return false;
    out = StringTable(readPairs(doc, size));
    return true;
}

namespace {

// The bytes of an asset file; empty when it is missing or unreadable.
std::vector<char> tableBytes(const std::string& file) {
    auto& files = engine::FileUtils::shared();
    std::string path = files.fullPathForFilename(file);
    return path.empty() ? std::vector<char>() : files.getDataFromFile(path);
}

// Tables read ahead by prepareStringTable, each waiting for the load that takes it.
std::map<std::string, StringTable>& preparedTables() {
    static std::map<std::string, StringTable> prepared;
    return prepared;
}

} // namespace

StringTable parseStringTable(const char* data, std::size_t size) {
    StringTable table;
    if (!readStringTable(data, size, table))
        engine::log("____ %s", "parseStringTable: not an XML text table");
    return table;
}

void prepareStringTable(const std::string& file) {
    if (preparedTables().count(file))
        return;
    std::vector<char> bytes = tableBytes(file);
    StringTable table;
    if (!bytes.empty() && readStringTable(bytes.data(), bytes.size(), table))
        preparedTables().emplace(file, std::move(table));
}

void dropPreparedStringTables() {
    preparedTables().clear();
}

StringTable loadStringTable(const std::string& file) {
    auto prepared = preparedTables().find(file);
    if (prepared != preparedTables().end()) {
        StringTable table = std::move(prepared->second);
        preparedTables().erase(prepared);
        return table;
    }
    std::vector<char> bytes = tableBytes(file);
    if (bytes.empty()) {
        engine::log("____ %s, TEXT TABLE IS NOT CONSIST :: %s", "loadStringTable", file.c_str());
        return {};
    }
    return parseStringTable(bytes.data(), bytes.size());
}

std::string lookupText(const StringTable& table, const std::string& key) {
    auto it = table.find(key);
    if (it != table.end())
        return std::string(it->second);
    engine::log("____ %s, TEXT KEY IS NOT CONSIST :: %s", "lookupText", key.c_str());
    return "";
}
