#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A text table: a property-list "dict" of alternating key and string elements, read into a dictionary.
// The entries are kept sorted by key (byte order, as std::string compares) in one array, and all their texts
// in one buffer the table owns: a table of a few keys costs two allocations instead of a tree node and two
// strings per key.
class StringTable {
public:
    using value_type = std::pair<std::string_view, std::string_view>; // key, text
    using const_iterator = const value_type*;
    using iterator = const_iterator;

    StringTable() = default;
    // Takes the key/text pairs in the given order; the texts are copied, so the views may point anywhere.
    // A later duplicate key replaces the earlier one.
    explicit StringTable(std::vector<value_type> entries);
    StringTable(std::initializer_list<value_type> entries) : StringTable(std::vector<value_type>(entries)) {}

    StringTable(const StringTable& other);
    StringTable& operator=(const StringTable& other);
    // Moving keeps both heap blocks, so the views stay valid.
    StringTable(StringTable&&) noexcept = default;
    StringTable& operator=(StringTable&&) noexcept = default;

    const_iterator begin() const { return entries.data(); }
    const_iterator end() const { return entries.data() + entries.size(); }
    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    // The entry of `key`, or end().
    const_iterator find(std::string_view key) const;

    friend bool operator==(const StringTable& a, const StringTable& b);

private:
    // The parse behind parseStringTable and prepareStringTable: false, logging nothing, for bytes that are
    // not an XML text table.
    friend bool readStringTable(const char* data, std::size_t size, StringTable& out);
    // Keeps `buffer` as the table's texts when every view lies inside its first `size` bytes; copies them
    // otherwise.
    StringTable(std::vector<value_type> entries, std::unique_ptr<char[]> buffer, std::size_t size);

    // Sorts the entries by key; of a repeated key only the last entry stays.
    void sortKeepingLastOfEachKey();
    // Copies every key and text into one new buffer and points the entries at it.
    void ownTexts();

    // Up to this many entries are sorted in place by insertion; more by a stable sort.
    static constexpr std::size_t kSortInPlaceLimit = 32;

    std::vector<value_type> entries;
    std::unique_ptr<char[]> texts;
};

// Parses the table from memory. A root other than "dict" gives an empty table; a key without a following
// element gets the empty text; a later duplicate key replaces the earlier one.
StringTable parseStringTable(const char* data, std::size_t size);

// Reads the table from an asset file; a missing or unreadable file gives an empty table (and a log line).
// A table prepared ahead from the same file is taken instead of reading it again.
StringTable loadStringTable(const std::string& file);

// Reads and parses the table ahead, in a frame with time to spare, for the next loadStringTable of `file`.
// Silent: a file that is missing or not a text table is left for that load to find and log.
void prepareStringTable(const std::string& file);
// Forgets the tables prepared and not taken yet.
void dropPreparedStringTables();

// The text under `key`, or "" (and a log line) when the table lacks it.
std::string lookupText(const StringTable& table, const std::string& key);
