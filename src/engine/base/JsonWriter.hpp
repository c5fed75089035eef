#pragma once

#include <string>
#include <string_view>

namespace engine {

// Builds one JSON text by appending to a string. Keys come in the order they are written.
// Strings are escaped as JSON requires; invalid UTF-8 bytes become U+FFFD so the output stays valid.
class JsonWriter {
public:
    // Which control characters take JSON's two-letter escapes: all five (\b \f \n \r \t), or only the line
    // ends and the tab, with \b and \f as \u0008 and \u000c (how the settings file has always had them).
    // Every other control character is \u00xx either way.
    enum class ShortEscapes { ALL, LINE_ENDS_AND_TAB };

    explicit JsonWriter(ShortEscapes shortEscapes = ShortEscapes::ALL) : shortEscapes_(shortEscapes) {}

    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text ? text : "")); }
    JsonWriter& value(double number);
    JsonWriter& value(long long number);
    JsonWriter& value(int number) { return value(static_cast<long long>(number)); }
    JsonWriter& value(bool flag);
    JsonWriter& null();
    // Appends already formed JSON as one value.
    JsonWriter& raw(std::string_view json);

    template <typename T> JsonWriter& field(std::string_view name, const T& v) { return key(name).value(v); }

    const std::string& str() const { return out_; }
    std::string take() { return std::move(out_); }

    static void appendEscaped(std::string& out, std::string_view text,
                              ShortEscapes shortEscapes = ShortEscapes::ALL);
    // Integral values without a decimal point, others with up to 6 decimals (trailing zeros trimmed);
    // NaN and infinities as 0, so every run writes the same text for the same value.
    static void appendNumber(std::string& out, double number);

private:
    void separate();
    std::string out_;
    bool needComma_ = false;
    ShortEscapes shortEscapes_;
};

} // namespace engine
