#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

// A property list read in one pass over its bytes into a flat array of value elements (no XML document is
// built), for readers that take a few values out of a file they load often, such as sprite sheets.
//
// It accepts only the plain shape such files are written in: an optional <?xml?> declaration in UTF-8, a
// DOCTYPE without an internal subset, comments between elements, the <plist> wrapper and value elements, in
// a file with no '&' (entities), carriage return or NUL anywhere. Anything else, and anything openPlist would
// refuse, makes read() return false; the caller then reads the bytes through openPlist, which gives the same
// values for every file read() accepts (whitespace-only texts read as "", numbers are checked by the same
// rules).
class FlatPlist {
public:
    enum class Kind : std::uint8_t { Dict, Array, Key, String, Date, Data, Integer, Real, True, False };
    // A node index; kNone ends a list of children.
    using Index = std::int32_t;
    static constexpr Index kNone = -1;

    // False when the bytes are not in the shape described above; the previous contents are gone either way.
    bool read(const char* data, std::size_t size);

    // The top value (inside the <plist> wrapper).
    Index root() const { return nodes_.empty() ? kNone : 0; }
    Kind kind(Index i) const { return nodes_[i].kind; }
    // Children of a dict or array; a dict's alternate <key> and value, in file order.
    Index firstChild(Index i) const { return nodes_[i].firstChild; }
    Index nextSibling(Index i) const { return nodes_[i].nextSibling; }
    // The element's text as the checked document gives it ("" when it has none or only whitespace). It is
    // followed in memory by the '<' of its end tag, which no number can continue.
    std::string_view text(Index i) const { return {data_ + nodes_[i].textBegin, nodes_[i].textSize}; }
    // A <string>, <date> or <data>: the values plistText gives a text for.
    bool isText(Index i) const;
    // The value read as plistNumber and plistBool read the same element of the checked document.
    double number(Index i, double fallback = 0) const;
    bool boolean(Index i, bool fallback = false) const;

private:
    struct Node {
        Kind kind;
        std::uint32_t textBegin = 0;
        std::uint32_t textSize = 0;
        Index firstChild = kNone;
        Index nextSibling = kNone;
    };
    class Scanner;

    const char* data_ = nullptr;
    std::vector<Node> nodes_; // kept between reads so a reused reader does not allocate
};

} // namespace engine
