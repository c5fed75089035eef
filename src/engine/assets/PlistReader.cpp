#include "engine/assets/PlistReader.hpp"

#include <pugixml.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

// Deeper documents are refused so converting them cannot exhaust the stack.
constexpr int kMaxDepth = 256;

bool fail(std::string* error, const std::string& message) {
    if (error)
        *error = message;
    return false;
}

bool parseInteger(const char* text, long long& out) {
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

bool parseReal(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    if (end == text)
        return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        ++end;
    return *end == '\0';
}

bool convert(const pugi::xml_node& node, PlistValue& out, int depth, std::string* error) {
    if (depth > kMaxDepth)
        return fail(error, "nesting deeper than 256");
    const char* name = node.name();
    if (std::strcmp(name, "dict") == 0) {
        auto dict = std::make_shared<PlistValue::Dict>();
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            if (std::strcmp(child.name(), "key") != 0)
                return fail(error, std::string("expected <key> in dict, got <") + child.name() + ">");
            std::string key = child.text().get();
            pugi::xml_node valueNode = child.next_sibling();
            while (valueNode && valueNode.type() != pugi::node_element)
                valueNode = valueNode.next_sibling();
            if (!valueNode)
                return fail(error, "key '" + key + "' has no value");
            PlistValue value;
            if (!convert(valueNode, value, depth + 1, error))
                return false;
            (*dict)[key] = std::move(value);
            child = valueNode;
        }
        out.value = std::move(dict);
    } else if (std::strcmp(name, "array") == 0) {
        auto array = std::make_shared<PlistValue::Array>();
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            PlistValue value;
            if (!convert(child, value, depth + 1, error))
                return false;
            array->push_back(std::move(value));
        }
        out.value = std::move(array);
    } else if (std::strcmp(name, "string") == 0 || std::strcmp(name, "date") == 0 ||
               std::strcmp(name, "data") == 0) {
        out.value = std::string(node.text().get());
    } else if (std::strcmp(name, "integer") == 0) {
        long long number = 0;
        if (!parseInteger(node.text().get(), number))
            return fail(error, std::string("bad integer '") + node.text().get() + "'");
        out.value = number;
    } else if (std::strcmp(name, "real") == 0) {
        double number = 0;
        if (!parseReal(node.text().get(), number))
            return fail(error, std::string("bad real '") + node.text().get() + "'");
        out.value = number;
    } else if (std::strcmp(name, "true") == 0) {
        out.value = true;
    } else if (std::strcmp(name, "false") == 0) {
        out.value = false;
    } else {
        return fail(error, std::string("unknown element <") + name + ">");
    }
    return true;
}

} // namespace

const PlistValue::Dict* PlistValue::dict() const {
    auto* p = std::get_if<std::shared_ptr<Dict>>(&value);
    return p ? p->get() : nullptr;
}

const PlistValue::Array* PlistValue::array() const {
    auto* p = std::get_if<std::shared_ptr<Array>>(&value);
    return p ? p->get() : nullptr;
}

std::string PlistValue::asString() const {
    if (auto* s = std::get_if<std::string>(&value))
        return *s;
    if (auto* i = std::get_if<long long>(&value))
        return std::to_string(*i);
    if (auto* d = std::get_if<double>(&value)) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", *d);
        return buffer;
    }
    if (auto* b = std::get_if<bool>(&value))
        return *b ? "true" : "false";
    return "";
}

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

const PlistValue* PlistValue::get(const std::string& key) const {
    const Dict* d = dict();
    if (!d)
        return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

bool parsePlist(const char* data, std::size_t size, PlistValue& out, std::string* error) {
    out = PlistValue();
    if (!data || size == 0)
        return fail(error, "empty document");
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(data, size);
    if (!result)
        return fail(error, std::string("not XML: ") + result.description());
    pugi::xml_node root = doc.document_element();
    // The usual wrapper is <plist>; a bare <dict> document is accepted as well.
    if (std::strcmp(root.name(), "plist") == 0) {
        pugi::xml_node first = root.first_child();
        while (first && first.type() != pugi::node_element)
            first = first.next_sibling();
        if (!first)
            return fail(error, "empty plist");
        root = first;
    }
    PlistValue value;
    if (!convert(root, value, 1, error))
        return false;
    out = std::move(value);
    return true;
}

namespace {

// Reads "{a,b}" starting at `pos`; moves `pos` past it.
bool readPair(const std::string& text, std::size_t& pos, float& a, float& b) {
    auto skipSpace = [&] {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
    };
    auto expect = [&](char c) {
        skipSpace();
        if (pos >= text.size() || text[pos] != c)
            return false;
        ++pos;
        return true;
    };
    auto number = [&](float& outValue) {
        skipSpace();
        const char* begin = text.c_str() + pos;
        char* end = nullptr;
        outValue = std::strtof(begin, &end);
        if (end == begin || !std::isfinite(outValue))
            return false;
        pos += static_cast<std::size_t>(end - begin);
        return true;
    };
    return expect('{') && number(a) && expect(',') && number(b) && expect('}');
}

bool atEnd(const std::string& text, std::size_t pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    return pos == text.size();
}

} // namespace

bool parsePlistPoint(const std::string& text, float& x, float& y) {
    std::size_t pos = 0;
    float a = 0, b = 0;
    if (!readPair(text, pos, a, b) || !atEnd(text, pos))
        return false;
    x = a;
    y = b;
    return true;
}

bool parsePlistRect(const std::string& text, float& x, float& y, float& w, float& h) {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    if (pos >= text.size() || text[pos] != '{')
        return false;
    ++pos;
    float a = 0, b = 0, c = 0, d = 0;
    if (!readPair(text, pos, a, b))
        return false;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    if (pos >= text.size() || text[pos] != ',')
        return false;
    ++pos;
    if (!readPair(text, pos, c, d))
        return false;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    if (pos >= text.size() || text[pos] != '}' || !atEnd(text, pos + 1))
        return false;
    x = a;
    y = b;
    w = c;
    h = d;
    return true;
}

} // namespace engine
