/*
 * Reads XML property lists by one set of rules with two outcomes: parsePlist builds a PlistValue
 * tree, while openPlist only checks the document and leaves it as a pugixml DOM. Both go through
 * topValue and then convert, which is why the plist... helpers can walk a checked dict as strict
 * key and value pairs without testing it again. The point and rectangle parsers work on the texts
 * found in such values: a strict pass for whole numbers comes first, then a general pass restarts
 * from the beginning. Their outputs are written only when the complete text has been accepted.
 */
#include "engine/assets/PlistReader.hpp"

#include <pugixml.hpp>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

// Deeper documents are refused so converting them cannot exhaust the stack.
constexpr int kMaxDepth = 256;

// Returns false so that a caller can report and leave in one statement; with `error` null the
// message is dropped.
bool fail(std::string* error, const std::string& message) {
    if (error)
        *error = message;
    return false;
}

// Accepts a decimal number with blanks around it and nothing else: " 12 " gives 12, while "12px"
// and "" fail. `out` may be overwritten even when the result is false.
bool parseInteger(const char* text, long long& out) {
    // strtoll reports overflow through errno and does not clear it on success, so a stale ERANGE
    // would refuse a good number.
    errno = 0;
    char* end = nullptr;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    out = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        ++end;
    return *end == '\0';
}

// strtod skips leading blanks itself and the loop skips trailing ones; anything left after that
// refuses the text, so "1.5 " reads and "1.5x" does not.
bool parseReal(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    if (end == text)
        return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        ++end;
    return *end == '\0';
}

// Reads `node` into `out`; with `out` null it only checks the node by the same rules, with the same errors.
bool convert(const pugi::xml_node& node, PlistValue* out, int depth, std::string* error) {
    // The top value is converted at depth 1, so 256 nested levels pass and the 257th is refused
    // before it can recurse further.
    if (depth > kMaxDepth)
        return fail(error, "nesting deeper than 256");
    const char* name = node.name();
    if (std::strcmp(name, "dict") == 0) {
        std::shared_ptr<PlistValue::Dict> dict;
        if (out)
            dict = std::make_shared<PlistValue::Dict>();
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            if (std::strcmp(child.name(), "key") != 0)
                return fail(error, std::string("expected <key> in dict, got <") + child.name() + ">");
            // Whitespace text and comments may stand between a key and its value, so the value is
            // the next element, not simply the next node.
            pugi::xml_node valueNode = child.next_sibling();
            while (valueNode && valueNode.type() != pugi::node_element)
                valueNode = valueNode.next_sibling();
            if (!valueNode)
                return fail(error, std::string("key '") + child.text().get() + "' has no value");
            if (out) {
                PlistValue value;
                // The value is converted before its key is entered. A key that occurs twice keeps
                // the later value, because operator[] finds the existing entry and the assignment
                // replaces it.
                if (!convert(valueNode, &value, depth + 1, error))
                    return false;
                (*dict)[child.text().get()] = std::move(value);
            } else if (!convert(valueNode, nullptr, depth + 1, error)) {
                return false;
            }
            // Moves onto the value so that the loop's own step lands after the pair; otherwise the
            // value would be examined next as if it were a key, and refused.
            child = valueNode;
        }
        // Attached only once every member has converted, so a failure part way leaves `out`
        // untouched and the partial dict is freed with its pointer.
        if (out)
            out->value = std::move(dict);
    } else if (std::strcmp(name, "array") == 0) {
        std::shared_ptr<PlistValue::Array> array;
        if (out)
            array = std::make_shared<PlistValue::Array>();
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            if (out) {
                PlistValue value;
                if (!convert(child, &value, depth + 1, error))
                    return false;
                array->push_back(std::move(value));
            } else if (!convert(child, nullptr, depth + 1, error)) {
                return false;
            }
        }
        if (out)
            out->value = std::move(array);
    } else if (std::strcmp(name, "string") == 0 || std::strcmp(name, "date") == 0 ||
               std::strcmp(name, "data") == 0) {
        // Dates and data stay as their text: no date is interpreted and no base64 is decoded.
        if (out)
            out->value = std::string(node.text().get());
    } else if (std::strcmp(name, "integer") == 0) {
        // Parsed even when `out` is null, since checking alone must report the same bad numbers as
        // building the tree does.
        long long number = 0;
        if (!parseInteger(node.text().get(), number))
            return fail(error, std::string("bad integer '") + node.text().get() + "'");
        if (out)
            out->value = number;
    } else if (std::strcmp(name, "real") == 0) {
        double number = 0;
        if (!parseReal(node.text().get(), number))
            return fail(error, std::string("bad real '") + node.text().get() + "'");
        if (out)
            out->value = number;
    } else if (std::strcmp(name, "true") == 0) {
        if (out)
            out->value = true;
    } else if (std::strcmp(name, "false") == 0) {
        if (out)
            out->value = false;
    } else {
        return fail(error, std::string("unknown element <") + name + ">");
    }
    return true;
}

// The document's top value: the element inside the usual <plist> wrapper, or a bare top element.
bool topValue(const pugi::xml_document& doc, pugi::xml_node& out, std::string* error) {
    pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "plist") == 0) {
        // Only the first element inside the wrapper counts; text and comments before it are
        // skipped, and elements after it are not looked at.
        pugi::xml_node first = root.first_child();
        while (first && first.type() != pugi::node_element)
            first = first.next_sibling();
        if (!first)
            return fail(error, "empty plist");
        root = first;
    }
    out = root;
    return true;
}

} // namespace

// The pointer is borrowed from the shared_ptr held in `value`, so it lasts only while this value
// or a copy of it keeps the dict. Copying a PlistValue shares the container instead of duplicating
// it.
const PlistValue::Dict* PlistValue::dict() const {
    auto* p = std::get_if<std::shared_ptr<Dict>>(&value);
    return p ? p->get() : nullptr;
}

// Null means that the value is not an array; an empty array that was parsed gives a valid pointer
// to an empty vector. The lifetime rule is that of dict().
const PlistValue::Array* PlistValue::array() const {
    auto* p = std::get_if<std::shared_ptr<Array>>(&value);
    return p ? p->get() : nullptr;
}

std::string PlistValue::asString() const {
    if (auto* s = std::get_if<std::string>(&value))
        return *s;
    if (auto* i = std::get_if<long long>(&value))
        return std::to_string(*i);
    // Seventeen significant digits are enough for a finite double to read back unchanged, at the
    // price of longer text: 0.1 becomes "0.10000000000000001".
    if (auto* d = std::get_if<double>(&value)) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", *d);
        return buffer;
    }
    if (auto* b = std::get_if<bool>(&value))
        return *b ? "true" : "false";
    return "";
}

// Text counts only if parseReal accepts all of it: "12.5" gives 12.5, but "12px" gives the
// fallback, and so does the text "true", although the boolean true gives 1.
double PlistValue::asNumber(double fallback) const {
    if (auto* i = std::get_if<long long>(&value))
        return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&value))
        return *d;
    if (auto* b = std::get_if<bool>(&value))
        return *b ? 1 : 0;
    if (auto* s = std::get_if<std::string>(&value)) {
        double number = 0;
        if (parseReal(s->c_str(), number))
            return number;
    }
    return fallback;
}

// Numbers are true when not zero. Text must match one of eight exact spellings, so "TRUE" and "2"
// give the fallback; plistBool repeats the same lists, and the two must change together.
bool PlistValue::asBool(bool fallback) const {
    if (auto* b = std::get_if<bool>(&value))
        return *b;
    if (auto* i = std::get_if<long long>(&value))
        return *i != 0;
    if (auto* d = std::get_if<double>(&value))
        return *d != 0;
    if (auto* s = std::get_if<std::string>(&value)) {
        if (*s == "true" || *s == "YES" || *s == "yes" || *s == "1")
            return true;
        if (*s == "false" || *s == "NO" || *s == "no" || *s == "0")
            return false;
    }
    return fallback;
}

// A value that is not a dict answers null just as a missing key does. The result points into the
// map, so it must not outlive that entry.
const PlistValue* PlistValue::get(const std::string& key) const {
    const Dict* d = dict();
    if (!d)
        return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

// `out` is emptied first and filled last: after a failure it holds no value, neither the caller's
// old one nor a half-read tree.
bool parsePlist(const char* data, std::size_t size, PlistValue& out, std::string* error) {
    out = PlistValue();
    if (!data || size == 0)
        return fail(error, "empty document");
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(data, size);
    if (!result)
        return fail(error, std::string("not XML: ") + result.description());
    pugi::xml_node root;
    if (!topValue(doc, root, error))
        return false;
    PlistValue value;
    if (!convert(root, &value, 1, error))
        return false;
    out = std::move(value);
    return true;
}

// `root` is only a handle into `doc`, so the caller must keep `doc` alive and not reload it while
// using nodes from it. load_buffer parses a private copy, so `data` itself need not stay.
bool openPlist(const char* data, std::size_t size, pugi::xml_document& doc, pugi::xml_node& root,
               std::string* error) {
    // Cleared first and set only after the check, so a failure leaves a null node even though
    // `doc` may already hold the parsed document.
    root = pugi::xml_node();
    if (!data || size == 0)
        return fail(error, "empty document");
    pugi::xml_parse_result result = doc.load_buffer(data, size);
    if (!result)
        return fail(error, std::string("not XML: ") + result.description());
    pugi::xml_node top;
    if (!topValue(doc, top, error) || !convert(top, nullptr, 1, error))
        return false;
    root = top;
    return true;
}

// Finds the next sibling that is an element, stepping over text and comments. A null node has no
// siblings in pugixml, so null in gives null out.
pugi::xml_node plistValueAfter(const pugi::xml_node& key) {
    pugi::xml_node value = key.next_sibling();
    while (value && value.type() != pugi::node_element)
        value = value.next_sibling();
    return value;
}

// Takes the first element whatever its name; that it is a <key> follows from the check openPlist
// made of the dict.
pugi::xml_node plistFirstKey(const pugi::xml_node& dict) {
    pugi::xml_node key = dict.first_child();
    while (key && key.type() != pugi::node_element)
        key = key.next_sibling();
    return key;
}

// Two steps over elements, key to value and value to next key, which relies on their strict
// alternation in a checked dict. After the last pair the result is null, which ends a walk.
pugi::xml_node plistNextKey(const pugi::xml_node& key) {
    return plistValueAfter(plistValueAfter(key));
}

bool plistIsDict(const pugi::xml_node& value) {
    return std::strcmp(value.name(), "dict") == 0;
}

// The text belongs to the document and lasts no longer than it does. An empty <string/> gives "",
// so null is reserved for values that are not text.
const char* plistText(const pugi::xml_node& value) {
    const char* name = value.name();
    if (std::strcmp(name, "string") == 0 || std::strcmp(name, "date") == 0 || std::strcmp(name, "data") == 0)
        return value.text().get();
    return nullptr;
}

std::string plistString(const pugi::xml_node& value) {
    if (const char* text = plistText(value))
        return text;
    const char* name = value.name();
    if (std::strcmp(name, "integer") == 0 || std::strcmp(name, "real") == 0 ||
        std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
        // Going through convert and asString keeps the formatting the same as the tree's:
        // <real>1.50</real> gives "1.5" and <integer>007</integer> gives "7". Should the
        // conversion fail, `scalar` stays empty and the result is "".
        PlistValue scalar;
        convert(value, &scalar, 1, nullptr);
        return scalar.asString();
    }
    return "";
}

// Follows asNumber's rules directly on the element, without building a PlistValue. An element that
// is a dict or array ends at the fallback.
double plistNumber(const pugi::xml_node& value, double fallback) {
    const char* name = value.name();
    if (std::strcmp(name, "integer") == 0) {
        long long number = 0;
        return parseInteger(value.text().get(), number) ? static_cast<double>(number) : fallback;
    }
    double number = 0;
    if (std::strcmp(name, "real") == 0)
        return parseReal(value.text().get(), number) ? number : fallback;
    if (std::strcmp(name, "true") == 0)
        return 1;
    if (std::strcmp(name, "false") == 0)
        return 0;
    if (const char* text = plistText(value))
        if (parseReal(text, number))
            return number;
    return fallback;
}

bool plistBool(const pugi::xml_node& value, bool fallback) {
    const char* name = value.name();
    if (std::strcmp(name, "true") == 0)
        return true;
    if (std::strcmp(name, "false") == 0)
        return false;
    // The number decides, not its spelling: <real>0.0</real> is false. Text is treated differently
    // below, where "0.0" matches no listed spelling and gives the fallback.
    if (std::strcmp(name, "integer") == 0 || std::strcmp(name, "real") == 0)
        return plistNumber(value, 0) != 0;
    if (const char* text = plistText(value)) {
        for (const char* yes : {"true", "YES", "yes", "1"})
            if (std::strcmp(text, yes) == 0)
                return true;
        for (const char* no : {"false", "NO", "no", "0"})
            if (std::strcmp(text, no) == 0)
                return false;
    }
    return fallback;
}

namespace {

// A text of `size` characters followed by a NUL (a std::string's or a DOM node's), read without copies.
struct Text {
    // The NUL is needed because readPair hands this pointer to strtof, which takes no length and
    // would otherwise read on past the text.
    const char* data;
    std::size_t size;
};

// The common "-12.5" form (sign, digits, an optional fraction; no exponent, short enough that it is never out
// of range) read with from_chars, which rounds as strtof does at a fraction of its cost; the end of the
// number, or null for anything else, which strtof reads.
const char* readPlainNumber(const char* begin, const char* limit, float& out) {
    const char* p = begin;
    if (p < limit && *p == '-')
        ++p;
    const char* digits = p;
    while (p < limit && *p >= '0' && *p <= '9')
        ++p;
    if (p == digits)
        return nullptr;
    // Kept to tell later whether a fraction followed: if `p` is still here at the end, the number
    // is whole.
    const char* wholeEnd = p;
    if (p < limit && *p == '.') {
        const char* fraction = ++p;
        while (p < limit && *p >= '0' && *p <= '9')
            ++p;
        if (p == fraction)
            return nullptr;
    }
    // Stopping at an exponent or hex mark would cut the number short: "1e5" would end after the 1
    // and "0x10" after the 0, where strtof reads 100000 and 16.
    if (p - begin > 30 || (p < limit && (*p == 'e' || *p == 'E' || *p == 'x' || *p == 'X')))
        return nullptr;
    if (wholeEnd == p && p - digits <= 7) { // a whole number below 2^24: exact as a float
        int whole = 0;
        for (const char* d = digits; d < p; ++d)
            whole = whole * 10 + (*d - '0');
        // The float is negated, not the integer, so "-0" keeps its sign as it does with strtof; an
        // integer zero has none to keep.
        out = digits == begin ? static_cast<float>(whole) : -static_cast<float>(whole);
        return p;
    }
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 200000
    // The web build's libc++ has no floating-point from_chars: strtof of a copy (at most 30 characters,
    // checked above) rounds alike; the browser's C library always has the "C" locale.
    char copy[32];
    std::memcpy(copy, begin, static_cast<std::size_t>(p - begin));
    copy[p - begin] = '\0';
    char* end = nullptr;
    errno = 0;
    out = std::strtof(copy, &end);
    return errno == 0 && end == copy + (p - begin) ? p : nullptr;
#else
    // The range ends at `p`, so from_chars sees just the characters scanned above, and `end == p`
    // confirms that it used all of them.
    auto [end, error] = std::from_chars(begin, p, out, std::chars_format::fixed);
    return error == std::errc() && end == p ? p : nullptr;
#endif
}

// Reads "{a,b}" starting at `pos`; moves `pos` past it.
bool readPair(Text text, std::size_t& pos, float& a, float& b) {
    // Spaces and tabs are allowed before each brace, comma and number, but those after the closing
    // brace are left for the caller. On failure `pos`, `a` and `b` may already have changed, so
    // callers pass locals.
    auto skipSpace = [&] {
        while (pos < text.size && (text.data[pos] == ' ' || text.data[pos] == '\t'))
            ++pos;
    };
    auto expect = [&](char c) {
        skipSpace();
        if (pos >= text.size || text.data[pos] != c)
            return false;
        ++pos;
        return true;
    };
    auto number = [&](float& outValue) {
        skipSpace();
        const char* begin = text.data + pos;
        if (const char* end = readPlainNumber(begin, text.data + text.size, outValue)) {
            pos += static_cast<std::size_t>(end - begin);
            return true;
        }
        // Forms the plain reader declines, such as "+3", ".5" and "1e2", are read here. strtof
        // also takes "inf" and "nan" and turns 1e99 into infinity, and isfinite refuses all three.
        char* end = nullptr;
        outValue = std::strtof(begin, &end);
        if (end == begin || !std::isfinite(outValue))
            return false;
        pos += static_cast<std::size_t>(end - begin);
        return true;
    };
    return expect('{') && number(a) && expect(',') && number(b) && expect('}');
}

// Takes `pos` by value, so the caller's position stays put. Only spaces and tabs may remain:
// "{1,2} " ends well, "{1,2}x" does not.
bool atEnd(Text text, std::size_t pos) {
    while (pos < text.size && (text.data[pos] == ' ' || text.data[pos] == '\t'))
        ++pos;
    return pos == text.size;
}

// The form sheet makers write, "{1,-2}" and "{{1,2},{3,4}}": whole numbers of up to 7 digits (exact as
// floats, as readPlainNumber reads them), no spaces. Read in one pass; anything else (false) goes the
// general way, which gives the same values for these.
struct WholeNumbers {
    // Moves forward even when a step then fails, so after a failure this reader is abandoned and
    // the general way starts again from the first character.
    const char* p;
    const char* end;
    bool expect(char c) {
        if (p == end || *p != c)
            return false;
        ++p;
        return true;
    }
    bool number(float& out) {
        const bool negative = p < end && *p == '-';
        if (negative)
            ++p;
        const char* digits = p;
        int whole = 0;
        // Up to eight digits are consumed, one more than allowed, so that a longer number is
        // noticed and refused below; 99999999 still fits in an int.
        while (p < end && *p >= '0' && *p <= '9' && p - digits < 8)
            whole = whole * 10 + (*p++ - '0');
        if (p == digits || p - digits > 7)
            return false;
        out = negative ? -static_cast<float>(whole) : static_cast<float>(whole);
        return true;
    }
    bool pair(float& a, float& b) {
        return expect('{') && number(a) && expect(',') && number(b) && expect('}');
    }
};

bool readPoint(Text text, float& x, float& y) {
    WholeNumbers quick{text.data, text.data + text.size};
    float qx = 0, qy = 0;
    // Both conditions matter: "{1,2} " yields a pair but does not end there, so it goes to the
    // general way, which allows the trailing space. "{1.5,2}" already fails at the point.
    if (quick.pair(qx, qy) && quick.p == quick.end) {
        x = qx;
        y = qy;
        return true;
    }
    std::size_t pos = 0;
    float a = 0, b = 0;
    if (!readPair(text, pos, a, b) || !atEnd(text, pos))
        return false;
    x = a;
    y = b;
    return true;
}

bool readRect(Text text, float& x, float& y, float& w, float& h) {
    WholeNumbers quick{text.data, text.data + text.size};
    float qx = 0, qy = 0, qw = 0, qh = 0;
    if (quick.expect('{') && quick.pair(qx, qy) && quick.expect(',') && quick.pair(qw, qh) &&
        quick.expect('}') && quick.p == quick.end) {
        x = qx;
        y = qy;
        w = qw;
        h = qh;
        return true;
    }
    // The general way, for instance for "{ {1.5, 2}, {3, 4} }": outer brace, pair, comma, pair,
    // outer brace. Blanks right after the outer brace and the comma are skipped by readPair, so
    // the loops here cover only the places before the outer punctuation.
    std::size_t pos = 0;
    while (pos < text.size && text.data[pos] == ' ')
        ++pos;
    if (pos >= text.size || text.data[pos] != '{')
        return false;
    ++pos;
    float a = 0, b = 0, c = 0, d = 0;
    if (!readPair(text, pos, a, b))
        return false;
    while (pos < text.size && text.data[pos] == ' ')
        ++pos;
    if (pos >= text.size || text.data[pos] != ',')
        return false;
    ++pos;
    if (!readPair(text, pos, c, d))
        return false;
    while (pos < text.size && text.data[pos] == ' ')
        ++pos;
    // `pos` is still on the closing brace, so the check for trailing text begins one character
    // later.
    if (pos >= text.size || text.data[pos] != '}' || !atEnd(text, pos + 1))
        return false;
    x = a;
    y = b;
    w = c;
    h = d;
    return true;
}

} // namespace

// The length comes from size(), so characters after an embedded NUL count as trailing text and
// refuse the string; the overload for plain pointers ends at the first NUL.
bool parsePlistPoint(const std::string& text, float& x, float& y) {
    return readPoint({text.c_str(), text.size()}, x, y);
}

// Null is refused before strlen could read it, so the result of plistText can be passed straight
// in: a value that is not text simply gives false.
bool parsePlistPoint(const char* text, float& x, float& y) {
    return text && readPoint({text, std::strlen(text)}, x, y);
}

bool parsePlistRect(const std::string& text, float& x, float& y, float& w, float& h) {
    return readRect({text.c_str(), text.size()}, x, y, w, h);
}

// Accepts null as the point overload does, and leaves the four outputs as they were whenever it
// returns false.
bool parsePlistRect(const char* text, float& x, float& y, float& w, float& h) {
    return text && readRect({text, std::strlen(text)}, x, y, w, h);
}

} // namespace engine
