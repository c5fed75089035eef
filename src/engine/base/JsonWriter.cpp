/*
 * Builds JSON text by appending to one string, with a single flag deciding where commas go. A
 * finished value or a closed object or array sets the flag, and the next key, value or opening
 * bracket spends it. Nesting is not tracked, so the caller must pair begin and end calls and write
 * a key before each object member. The escaping and number routines touch only the string they are
 * given, so they also work without a writer.
 */
#include "engine/base/JsonWriter.hpp"

#include "engine/base/Utf8.hpp"

#include <cmath>
#include <cstdio>

namespace engine {

void JsonWriter::appendEscaped(std::string& out, std::string_view text, ShortEscapes shortEscapes) {
    const bool allShort = shortEscapes == ShortEscapes::ALL;
    out += '"';
    out.reserve(out.size() + text.size() + 1);
    for (std::size_t i = 0; i < text.size();) {
        // A run of printable ASCII that needs no escape goes in with one append.
        std::size_t run = i;
        while (run < text.size()) {
            unsigned char r = static_cast<unsigned char>(text[run]);
            if (r < 0x20 || r >= 0x80 || r == '"' || r == '\\')
                break;
            ++run;
        }
        if (run > i) {
            out.append(text.substr(i, run - i));
            i = run;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            std::size_t length = validUtf8Length(text, i);
            if (length == 0) {
                // An invalid byte becomes U+FFFD, and only that one byte is skipped, so scanning
                // resumes at the very next byte and valid text there survives.
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += allShort ? "\\b" : "\\u0008";
            break;
        case '\f':
            out += allShort ? "\\f" : "\\u000c";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

void JsonWriter::appendNumber(std::string& out, double number) {
    // Not a JSON number: written as 0 so the line stays parseable.
    if (!std::isfinite(number)) {
        out += '0';
        return;
    }
    // The largest finite double has 309 digits before the point, so a sign and the terminator fit
    // as well.
    char buffer[400];
    if (number == std::trunc(number)) {
        std::snprintf(buffer, sizeof buffer, "%.0f", number);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.6f", number);
        std::string_view text(buffer);
        // Trailing zeros go first, then a point left bare. 2.5 prints as 2.500000 and ends as 2.5,
        // while 0.0000001 prints as 0.000000 and ends as 0.
        std::size_t end = text.find_last_not_of('0');
        if (text[end] == '.')
            --end;
        buffer[end + 1] = '\0';
    }
    std::string_view text(buffer);
    // Values that round to zero (and -0) are written as plain 0.
    if (text == "-0")
        text = "0";
    out.append(text);
}

// Clearing the flag keeps a comma from following a colon or an opening bracket. In {"a":1,"b":2}
// the value 1 sets it and key b turns it into the comma.
void JsonWriter::separate() {
    if (needComma_)
        out_ += ',';
    needComma_ = false;
}

JsonWriter& JsonWriter::beginObject() {
    separate();
    out_ += '{';
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    out_ += '}';
    // The closed object is itself a value of whatever encloses it, even when empty, so a sibling
    // after it needs a comma.
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    separate();
    out_ += '[';
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    out_ += ']';
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    appendEscaped(out_, name, shortEscapes_);
    // The flag stays clear after the colon, so the value written next gets no comma.
    out_ += ':';
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    separate();
    appendEscaped(out_, text, shortEscapes_);
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(double number) {
    separate();
    appendNumber(out_, number);
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(long long number) {
    separate();
    out_ += std::to_string(number);
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    separate();
    out_ += flag ? "true" : "false";
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    out_ += "null";
    needComma_ = true;
    return *this;
}

// The text must be exactly one complete JSON value: it goes in unescaped and counts as one value
// for the next comma.
JsonWriter& JsonWriter::raw(std::string_view json) {
    separate();
    out_.append(json);
    needComma_ = true;
    return *this;
}

} // namespace engine
