/*
 * Turns an XML dict of keys and texts into an ordered map and looks texts up in it.
 * loadStringTable reads the file and hands its bytes to parseStringTable, which walks the dict
 * pair by pair. A failed load gives an empty table, in which lookupText finds nothing and returns
 * an empty text.
 */
#include "menu/StringTable.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/base/Log.hpp"

#include <pugixml.hpp>

#include <iterator>

namespace {
// Steps over siblings that are not elements and gives a null node at the end, which stops the
// caller's loop.
pugi::xml_node nextElement(pugi::xml_node node) {
    node = node.next_sibling();
    while (node && node.type() != pugi::node_element)
        node = node.next_sibling();
    return node;
}
} // namespace

StringTable parseStringTable(const char* data, std::size_t size) {
    StringTable table;
    pugi::xml_document doc;
    // parse_embed_pcdata keeps an element's text in the element itself where it can, saving a node
    // per text.
    if (!data || size == 0 || !doc.load_buffer(data, size, pugi::parse_default | pugi::parse_embed_pcdata)) {
        engine::log("____ %s", "parseStringTable: not an XML text table");
        return table;
    }
    pugi::xml_node dict = doc.child("dict");
    for (pugi::xml_node key = dict.child("key"); key;) {
        pugi::xml_node value = nextElement(key);
        std::string name = key.text().get();
        const char* text = value ? value.text().get() : "";
        // A table written in key order is appended at its end without a search; any other key is placed
        // (or replaces its earlier text) as usual.
        if (table.empty() || std::prev(table.end())->first < name)
            table.emplace_hint(table.end(), std::move(name), text);
        else
            table.insert_or_assign(std::move(name), text);
        // Pairs go by position: the element after a value is taken as the next key, whatever its
        // name.
        key = value ? nextElement(value) : pugi::xml_node();
    }
    return table;
}

StringTable loadStringTable(const std::string& file) {
    auto& files = engine::FileUtils::shared();
    std::string path = files.fullPathForFilename(file);
    std::vector<char> bytes = path.empty() ? std::vector<char>() : files.getDataFromFile(path);
    if (bytes.empty()) {
        engine::log("____ %s, TEXT TABLE IS NOT CONSIST :: %s", "loadStringTable", file.c_str());
        return {};
    }
    return parseStringTable(bytes.data(), bytes.size());
}

std::string lookupText(const StringTable& table, const std::string& key) {
    auto it = table.find(key);
    if (it != table.end())
        return it->second;
    engine::log("____ %s, TEXT KEY IS NOT CONSIST :: %s", "lookupText", key.c_str());
    return "";
}
