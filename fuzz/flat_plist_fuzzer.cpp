// The flat property-list reader of sprite sheets against the checked XML document: whatever bytes the flat
// reader accepts, the document accepts too and holds the same values (kinds, texts, numbers, flags, order).

#include "FuzzTarget.hpp"

#include "engine/assets/FlatPlist.hpp"
#include "engine/assets/PlistReader.hpp"

#include <cmath>
#include <cstring>
#include <string_view>

namespace {

using engine::FlatPlist;

bool sameNumber(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The flat value `i` and the document's value element `node` read alike, children included.
bool sameValue(const FlatPlist& flat, FlatPlist::Index i, const pugi::xml_node& node) {
    static const char* const kNames[] = {"dict", "array",   "key",  "string", "date",
                                         "data", "integer", "real", "true",   "false"};
    if (std::strcmp(node.name(), kNames[static_cast<int>(flat.kind(i))]) != 0 ||
        flat.text(i) != std::string_view(node.text().get()) ||
        flat.isText(i) != (engine::plistText(node) != nullptr) ||
        !sameNumber(flat.number(i, -7.5), engine::plistNumber(node, -7.5)) ||
        flat.boolean(i, false) != engine::plistBool(node, false) ||
        flat.boolean(i, true) != engine::plistBool(node, true))
        return false;
    pugi::xml_node child = engine::plistFirstKey(node); // the first element child, of a dict or an array
    FlatPlist::Index flatChild = flat.firstChild(i);
    for (; child && flatChild != FlatPlist::kNone;
         child = engine::plistValueAfter(child), flatChild = flat.nextSibling(flatChild))
        if (!sameValue(flat, flatChild, child))
            return false;
    return !child && flatChild == FlatPlist::kNone;
}

} // namespace

HABIT_FUZZ_TARGET(flat_plist) {
    static FlatPlist flat; // reused, as the sprite frame cache reuses its reader
    const char* bytes = reinterpret_cast<const char*>(data);
    if (!flat.read(bytes, size))
        return 0;
    pugi::xml_document doc;
    pugi::xml_node root;
    std::string error;
    HABIT_FUZZ_CHECK(engine::openPlist(bytes, size, doc, root, &error));
    HABIT_FUZZ_CHECK(sameValue(flat, flat.root(), root));
    return 0;
}
