#include "menu/StringTable.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/base/Log.hpp"

#include <pugixml.hpp>

namespace {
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
    if (!data || size == 0 || !doc.load_buffer(data, size)) {
        engine::log("____ %s", "parseStringTable: not an XML text table");
        return table;
    }
    pugi::xml_node dict = doc.child("dict");
    for (pugi::xml_node key = dict.child("key"); key;) {
        pugi::xml_node value = nextElement(key);
        table[key.text().get()] = value ? value.text().get() : "";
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
