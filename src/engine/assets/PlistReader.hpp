#pragma once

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

// "{x,y}" and "{{x,y},{w,h}}" as used by sprite sheets; false when malformed.
bool parsePlistPoint(const std::string& text, float& x, float& y);
bool parsePlistRect(const std::string& text, float& x, float& y, float& w, float& h);

} // namespace engine
