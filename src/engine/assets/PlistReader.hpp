#pragma once

#include <pugixml.hpp>

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace engine {

// A property-list value (Apple XML plist): dict, array, string, integer, real, true/false.
struct PlistValue {
    using Dict = std::map<std::string, PlistValue>;
    using Array = std::vector<PlistValue>;
    std::variant<std::monostate, std::string, long long, double, bool, std::shared_ptr<Dict>,
                 std::shared_ptr<Array>>
        value;

    bool isDict() const { return std::holds_alternative<std::shared_ptr<Dict>>(value); }
    const Dict* dict() const;
    const Array* array() const;
    // Strings as they are, numbers and booleans formatted; "" otherwise.
    std::string asString() const;
    double asNumber(double fallback = 0) const;
    bool asBool(bool fallback = false) const;
    // A member of a dict, or null.
    const PlistValue* get(const std::string& key) const;
};

// Parses an XML property list; false (with `error` set) when the text is not one. Deep nesting is refused.
bool parsePlist(const char* data, std::size_t size, PlistValue& out, std::string* error = nullptr);

// Parses an XML property list into `doc` and checks all of it by parsePlist's rules (the same errors), for
// readers that take a few values straight from the DOM instead of building the whole tree. `root` is the
// top value element (inside the <plist> wrapper).
bool openPlist(const char* data, std::size_t size, pugi::xml_document& doc, pugi::xml_node& root,
               std::string* error = nullptr);
// Walking a checked <dict>: its first <key> (or null), the value after a key, the next key.
pugi::xml_node plistFirstKey(const pugi::xml_node& dict);
pugi::xml_node plistValueAfter(const pugi::xml_node& key);
pugi::xml_node plistNextKey(const pugi::xml_node& key);
// A value element of a checked document, read as the same PlistValue would be: asString, asNumber, asBool;
// and the text of a <string>, <date> or <data> (null for other values), without a copy.
bool plistIsDict(const pugi::xml_node& value);
std::string plistString(const pugi::xml_node& value);
double plistNumber(const pugi::xml_node& value, double fallback = 0);
bool plistBool(const pugi::xml_node& value, bool fallback = false);
const char* plistText(const pugi::xml_node& value);

// "{x,y}" and "{{x,y},{w,h}}" as used by sprite sheets; false when malformed.
bool parsePlistPoint(const std::string& text, float& x, float& y);
bool parsePlistPoint(const char* text, float& x, float& y);
bool parsePlistRect(const std::string& text, float& x, float& y, float& w, float& h);
bool parsePlistRect(const char* text, float& x, float& y, float& w, float& h);

} // namespace engine
