// The XML text tables of the menus and the game: any bytes read as the plain reading below reads them (a map
// filled in document order from each key element's text and the next element's text, last key wins), and
// every entry is found again by its key.

#include "FuzzTarget.hpp"

#include "app/StringTable.hpp"

#include <pugixml.hpp>

#include <map>
#include <string>

namespace {

std::map<std::string, std::string> plainReading(const char* data, std::size_t size) {
    std::map<std::string, std::string> table;
    pugi::xml_document doc;
    if (size == 0 || !doc.load_buffer(data, size, pugi::parse_default | pugi::parse_embed_pcdata))
        return table;
    auto nextElement = [](pugi::xml_node node) {
        do
            node = node.next_sibling();
        while (node && node.type() != pugi::node_element);
        return node;
    };
    for (pugi::xml_node key = doc.child("dict").child("key"); key;) {
        pugi::xml_node value = nextElement(key);
        table[key.text().get()] = value ? value.text().get() : "";
        key = value ? nextElement(value) : pugi::xml_node();
    }
    return table;
}

} // namespace

HABIT_FUZZ_TARGET(string_table) {
    const char* bytes = reinterpret_cast<const char*>(data);
    StringTable table = parseStringTable(bytes, size);
    const auto expected = plainReading(bytes, size);
    HABIT_FUZZ_CHECK(table.size() == expected.size());
    auto want = expected.begin();
    for (const auto& [key, value] : table) {
        HABIT_FUZZ_CHECK(key == want->first && value == want->second);
        HABIT_FUZZ_CHECK(lookupText(table, std::string(key)) == value);
        ++want;
    }
    return 0;
}
