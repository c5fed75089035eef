/*
 * Reads a dict's keys and values into a map by walking sibling elements in pairs; empty or
 * unparsable input gives an empty map.
 */
#include "PlainStringTable.hpp"

#include <pugixml.hpp>

namespace fuzz {

std::map<std::string, std::string> plainStringTable(const char* data, std::size_t size) {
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
        // The element after a value is taken as the next key whatever its tag; a key without a
        // value maps to "" and ends the walk.
        key = value ? nextElement(value) : pugi::xml_node();
    }
    return table;
}

} // namespace fuzz
