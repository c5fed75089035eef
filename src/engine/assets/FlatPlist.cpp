#include "engine/assets/FlatPlist.hpp"

#include "engine/assets/PlistReader.hpp"

#include <array>
#include <cstring>
#include <limits>

namespace engine {

namespace {

// The nesting openPlist accepts: the top value is level 1, a value inside it level 2, ...
constexpr int kMaxDepth = 256;

// Character classes, looked up once per byte in the scanning loops.
enum : std::uint8_t {
    kSpace = 1, // the XML parser's whitespace; any other character makes a text that it keeps
    kLetter = 4,
};

constexpr std::array<std::uint8_t, 256> kClass = [] {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned char c : {' ', '\t', '\n', '\r'})
        classes[c] |= kSpace;
    for (int c = 'a'; c <= 'z'; ++c)
        classes[c] |= kLetter;
    for (int c = 'A'; c <= 'Z'; ++c)
        classes[c] |= kLetter;
    return classes;
}();

bool is(char c, std::uint8_t mask) {
    return (kClass[static_cast<unsigned char>(c)] & mask) != 0;
}

bool isSpace(char c) {
    return is(c, kSpace);
}

bool isLetter(char c) {
    return is(c, kLetter);
}

bool isAttributeNameStart(char c) {
    return isLetter(c) || c == '_' || c == ':';
}

bool isAttributeNameChar(char c) {
    return isAttributeNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Compares a few bytes in place: a call to memcmp costs more than an element name's handful.
bool sameBytes(const char* a, const char* b, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// What an element's name makes it; the <plist> wrapper is not a value.
enum class Element { Value, Plist, Unknown };

// Whether the element name at `p` is `text` (and not a longer name).
template <std::size_t N> bool named(const char* p, const char* end, const char (&text)[N]) {
    constexpr std::size_t size = N - 1;
    return static_cast<std::size_t>(end - p) > size && std::memcmp(p, text, size) == 0 && !isLetter(p[size]);
}

// The element whose name starts at `p`; its name's length in `size`.
Element elementAt(const char* p, const char* end, FlatPlist::Kind& kind, std::size_t& size) {
    using Kind = FlatPlist::Kind;
    Element element = Element::Value;
    auto is = [&](const auto& text, Kind k) {
        if (!named(p, end, text))
            return false;
        kind = k;
        size = sizeof text - 1;
        return true;
    };
    if (p == end)
        return Element::Unknown;
    switch (*p) { // one name per first letter, but for d
    case 'k':
        return is("key", Kind::Key) ? element : Element::Unknown;
    case 's':
        return is("string", Kind::String) ? element : Element::Unknown;
    case 'd':
        return is("dict", Kind::Dict) || is("date", Kind::Date) || is("data", Kind::Data) ? element
                                                                                          : Element::Unknown;
    case 'r':
        return is("real", Kind::Real) ? element : Element::Unknown;
    case 'i':
        return is("integer", Kind::Integer) ? element : Element::Unknown;
    case 't':
        return is("true", Kind::True) ? element : Element::Unknown;
    case 'f':
        return is("false", Kind::False) ? element : Element::Unknown;
    case 'a':
        return is("array", Kind::Array) ? element : Element::Unknown;
    case 'p':
        return is("plist", Kind::Dict) ? Element::Plist : Element::Unknown; // (the wrapper's kind is unused)
    default:
        return Element::Unknown;
    }
}

// What nearly every property list starts with, accepted without a character-by-character look.
constexpr std::string_view kUsualDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr std::string_view kUsualDoctype = "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";

bool isContainer(FlatPlist::Kind kind) {
    return kind == FlatPlist::Kind::Dict || kind == FlatPlist::Kind::Array;
}

} // namespace

// One pass over the bytes. Every step either understands what it sees or gives up (false); it never has to
// report why, since the careful reader then reads the same bytes and says it.
class FlatPlist::Scanner {
public:
    Scanner(const char* data, std::size_t size, std::vector<Node>& nodes)
        : begin_(data), p_(data), end_(data + size), nodes_(nodes) {
        const void* last = memrchr(data, '<', size);
        lastTag_ = last ? static_cast<const char*>(last) : data;
    }

    bool document() {
        if (startsWith("<?xml") && !declaration())
            return false;
        if (!prolog())
            return false;
        StartTag top;
        if (!startTag(top))
            return false;
        if (top.element == Element::Plist) {
            // The wrapper holds the one top value between comments and whitespace.
            if (top.selfClosing || !skipMisc() || !startsWith("<") || startsWith("</"))
                return false;
            StartTag value;
            if (!startTag(value) || !isTopValue(value) || !element(value, 1))
                return false;
            if (!skipMisc() || !endTag("plist"))
                return false;
        } else if (!isTopValue(top) || !element(top, 1)) {
            return false;
        }
        // Nothing but whitespace and comments may follow.
        return skipMisc() && p_ == end_;
    }

private:
    struct StartTag {
        Element element = Element::Unknown;
        Kind kind = Kind::Dict;
        std::string_view name;
        const char* at = nullptr; // its '<'
        bool selfClosing = false;
    };

    // A <key> belongs inside a dict; as the top value the checked document refuses it.
    static bool isTopValue(const StartTag& tag) {
        return tag.element == Element::Value && tag.kind != Kind::Key;
    }

    bool startsWith(std::string_view s) const {
        return static_cast<std::size_t>(end_ - p_) >= s.size() && std::memcmp(p_, s.data(), s.size()) == 0;
    }
    // Before the last '<' of the file the scan needs no bounds check: that '<' ends it. It works on a local
    // pointer, which the compiler can keep in a register (a char read may alias the member).
    void skipSpace() {
        const char* p = p_;
        if (p < lastTag_) {
            while (isSpace(*p))
                ++p;
        } else {
            while (p < end_ && isSpace(*p))
                ++p;
        }
        p_ = p;
    }
    // A text runs to the next '<' (read() has made sure the file holds no '&', '\r' or NUL).
    void skipText() {
        const void* lt = std::memchr(p_, '<', static_cast<std::size_t>(end_ - p_));
        p_ = lt ? static_cast<const char*>(lt) : end_;
    }

    // "<?xml version=... encoding=...?>" at the very start, in UTF-8: a declaration naming Latin-1 would make
    // the XML parser convert the text, so such files go to it.
    bool declaration() {
        if (startsWith(kUsualDeclaration)) {
            p_ += kUsualDeclaration.size();
            return true;
        }
        p_ += 5;
        if (p_ == end_ || !isSpace(*p_))
            return false;
        const char* body = p_;
        while (p_ < end_ && *p_ != '?') {
            char c = *p_;
            if (!(isLetter(c) || (c >= '0' && c <= '9') || isSpace(c) || c == '=' || c == '"' || c == '\'' ||
                  c == '.' || c == '-' || c == '_'))
                return false;
            ++p_;
        }
        if (!startsWith("?>"))
            return false;
        const std::string_view text(body, static_cast<std::size_t>(p_ - body));
        if (text.find("8859") != text.npos)
            return false;
        for (std::size_t at = 0; at + 5 <= text.size(); ++at) {
            std::size_t i = 0;
            while (i < 5 && (text[at + i] | 0x20) == "latin"[i])
                ++i;
            if (i == 5)
                return false;
        }
        p_ += 2;
        return true;
    }

    // Whitespace, comments and a DOCTYPE before the top element.
    bool prolog() {
        for (;;) {
            if (!skipMisc())
                return false;
            if (!startsWith("<!DOCTYPE"))
                return true;
            if (!doctype())
                return false;
        }
    }

    // "<!DOCTYPE name PUBLIC "..." "...">" without an internal subset: up to the first '>' outside quotes.
    bool doctype() {
        if (startsWith(kUsualDoctype)) {
            p_ += kUsualDoctype.size();
            return true;
        }
        p_ += 9;
        if (p_ == end_ || !isSpace(*p_))
            return false;
        char quote = 0;
        for (; p_ < end_; ++p_) {
            char c = *p_;
            if (c == '\0')
                return false;
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '<' || c == '[') {
                return false;
            } else if (c == '>') {
                ++p_;
                return true;
            }
        }
        return false;
    }

    // Whitespace and comments; stops at any other markup or text, or the end.
    bool skipMisc() {
        for (;;) {
            skipSpace();
            if (end_ - p_ < 4 || p_[1] != '!' || !startsWith("<!--"))
                return true;
            // The comment ends at its first "--", which must be "-->".
            p_ += 4;
            for (;;) {
                if (p_ + 1 >= end_ || *p_ == '\0')
                    return false;
                if (p_[0] == '-' && p_[1] == '-')
                    break;
                ++p_;
            }
            if (p_ + 2 >= end_ || p_[2] != '>')
                return false;
            p_ += 3;
        }
    }

    // A start tag at p_ ('<' and a name of letters), its attributes checked and skipped.
    bool startTag(StartTag& tag) {
        if (p_ == end_ || *p_ != '<')
            return false;
        tag.at = p_++;
        std::size_t size = 0;
        tag.element = elementAt(p_, end_, tag.kind, size);
        if (tag.element == Element::Unknown)
            return false;
        tag.name = std::string_view(p_, size);
        p_ += size;
        for (;;) {
            if (p_ == end_)
                return false;
            if (*p_ == '>') {
                ++p_;
                tag.selfClosing = false;
                return true;
            }
            if (*p_ == '/') {
                if (p_ + 1 == end_ || p_[1] != '>')
                    return false;
                p_ += 2;
                tag.selfClosing = true;
                return true;
            }
            if (!isSpace(*p_))
                return false;
            skipSpace();
            if (p_ < end_ && isAttributeNameStart(*p_) && !attribute())
                return false;
        }
    }

    // name="value" or name='value', with a plain value; after it whitespace, '/' or '>'.
    bool attribute() {
        while (p_ < end_ && isAttributeNameChar(*p_))
            ++p_;
        skipSpace();
        if (p_ == end_ || *p_ != '=')
            return false;
        ++p_;
        skipSpace();
        if (p_ == end_ || (*p_ != '"' && *p_ != '\''))
            return false;
        const char quote = *p_++;
        while (p_ < end_ && *p_ != quote) {
            char c = *p_;
            if (c == '<' || c == '>' || c == '&' || c == '\0')
                return false;
            ++p_;
        }
        if (p_ == end_)
            return false;
        ++p_;
        return p_ < end_ && (isSpace(*p_) || *p_ == '/' || *p_ == '>');
    }

    // "</name>", whitespace allowed before the '>'.
    bool endTag(std::string_view name) {
        if (!startsWith("</"))
            return false;
        p_ += 2;
        if (static_cast<std::size_t>(end_ - p_) < name.size() || !sameBytes(p_, name.data(), name.size()))
            return false;
        p_ += name.size();
        skipSpace();
        if (p_ == end_ || *p_ != '>')
            return false;
        ++p_;
        return true;
    }

    Index addNode(Kind kind, const char* textAt) {
        Node node;
        node.kind = kind;
        node.textBegin = static_cast<std::uint32_t>(textAt - begin_);
        nodes_.push_back(node);
        return static_cast<Index>(nodes_.size() - 1);
    }

    // The element whose start tag was just read, at nesting level `depth`; keys are not levels of their own.
    bool element(const StartTag& tag, int depth) {
        if (tag.kind != Kind::Key && depth > kMaxDepth)
            return false;
        // An empty element's text is the empty run at its own '<', so every text is followed by a '<'.
        const Index self = addNode(tag.kind, tag.at);
        if (tag.selfClosing)
            return leafChecks(self);
        if (isContainer(tag.kind))
            return children(self, tag, depth);
        // A leaf holds one text and nothing else.
        const char* text = p_;
        skipSpace();
        if (p_ < end_ && *p_ != '<') { // not blank: the text is all of it, leading whitespace included
            p_ = text;
            skipText();
            if (p_ == end_ || *p_ != '<')
                return false;
            nodes_[self].textBegin = static_cast<std::uint32_t>(text - begin_);
            nodes_[self].textSize = static_cast<std::uint32_t>(p_ - text);
        } else {
            nodes_[self].textBegin = static_cast<std::uint32_t>(p_ - begin_);
        }
        return endTag(tag.name) && leafChecks(self);
    }

    // Numbers must read by the rules the careful reader checks them with.
    bool leafChecks(Index i) {
        const Node& node = nodes_[i];
        std::string_view text(begin_ + node.textBegin, node.textSize);
        long long integer = 0;
        double real = 0;
        if (node.kind == Kind::Integer)
            return parsePlistInteger(text, integer);
        if (node.kind == Kind::Real)
            return parsePlistReal(text, real);
        return true;
    }

    // The members of a dict (a <key> then a value, each time) or an array (values), then the end tag.
    bool children(Index parent, const StartTag& tag, int depth) {
        const bool isDict = tag.kind == Kind::Dict;
        Index last = kNone;
        bool expectKey = true;
        for (;;) {
            if (!skipMisc() || p_ == end_ || *p_ != '<')
                return false;
            if (startsWith("</"))
                break;
            StartTag child;
            if (!startTag(child) || child.element != Element::Value)
                return false;
            const bool isKey = child.kind == Kind::Key;
            if (isKey != (isDict && expectKey))
                return false;
            const std::size_t index = nodes_.size();
            if (!element(child, isKey ? depth : depth + 1))
                return false;
            if (last == kNone)
                nodes_[parent].firstChild = static_cast<Index>(index);
            else
                nodes_[last].nextSibling = static_cast<Index>(index);
            last = static_cast<Index>(index);
            expectKey = !expectKey;
        }
        if (isDict && !expectKey)
            return false; // a key without a value
        return endTag(tag.name);
    }

    const char* const begin_;
    const char* p_;
    const char* const end_;
    const char* lastTag_; // the last '<' of the file (its start when there is none)
    std::vector<Node>& nodes_;
};

bool FlatPlist::read(const char* data, std::size_t size) {
    nodes_.clear();
    data_ = data;
    if (!data || size == 0 || size >= std::numeric_limits<std::uint32_t>::max())
        return false;
    // Entities, carriage returns (which the XML parser rewrites) and NULs (which cut its texts) anywhere: a
    // few quick passes over the file spare the scanner a look at them in every text.
    for (char c : {'&', '\r', '\0'})
        if (std::memchr(data, c, size))
            return false;
    Scanner scanner(data, size, nodes_);
    if (!scanner.document()) {
        nodes_.clear();
        return false;
    }
    return true;
}

bool FlatPlist::isText(Index i) const {
    Kind k = kind(i);
    return k == Kind::String || k == Kind::Date || k == Kind::Data;
}

double FlatPlist::number(Index i, double fallback) const {
    switch (kind(i)) {
    case Kind::Integer: {
        long long number = 0;
        return parsePlistInteger(text(i), number) ? static_cast<double>(number) : fallback;
    }
    case Kind::True:
        return 1;
    case Kind::False:
        return 0;
    case Kind::Real:
    case Kind::String:
    case Kind::Date:
    case Kind::Data: {
        double number = 0;
        return parsePlistReal(text(i), number) ? number : fallback;
    }
    default:
        return fallback;
    }
}

bool FlatPlist::boolean(Index i, bool fallback) const {
    switch (kind(i)) {
    case Kind::True:
        return true;
    case Kind::False:
        return false;
    case Kind::Integer:
    case Kind::Real:
        return number(i, 0) != 0;
    default:
        break;
    }
    if (isText(i)) {
        const std::string_view t = text(i);
        for (std::string_view yes : {"true", "YES", "yes", "1"})
            if (t == yes)
                return true;
        for (std::string_view no : {"false", "NO", "no", "0"})
            if (t == no)
                return false;
    }
    return fallback;
}

} // namespace engine
