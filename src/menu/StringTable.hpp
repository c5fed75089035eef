#pragma once

#include <cstddef>
#include <map>
#include <string>

// A text table: a property-list "dict" of alternating key and string elements, read into a dictionary.
using StringTable = std::map<std::string, std::string>;

// Parses the table from memory. A root other than "dict" gives an empty table; a key without a following
// element gets the empty text; a later duplicate key replaces the earlier one.
StringTable parseStringTable(const char* data, std::size_t size);

// Reads the table from an asset file; a missing or unreadable file gives an empty table (and a log line).
StringTable loadStringTable(const std::string& file);

// The text under `key`, or "" (and a log line) when the table lacks it.
std::string lookupText(const StringTable& table, const std::string& key);
