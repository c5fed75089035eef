/*
 * Searches a parsed node tree recursively, testing a node before its children.
 */
#include "support/DumpTree.hpp"

#include <string>

namespace test {

const rapidjson::Value* findNode(const rapidjson::Value& tree, const char* cls, int tag) {
    const auto is = [&](const char* key) {
        return tree.HasMember(key) && tree[key].IsString() && std::string(tree[key].GetString()) == cls;
    };
    // With a tag asked for, a node that has no "tag" member does not match. The result points into
    // `tree`, so it lives only as long as the document.
    if ((is("cls") || is("type")) && (tag < 0 || (tree.HasMember("tag") && tree["tag"].GetInt() == tag)))
        return &tree;
    if (tree.HasMember("children"))
        for (const rapidjson::Value& child : tree["children"].GetArray())
            if (const rapidjson::Value* found = findNode(child, cls, tag))
                return found;
    return nullptr;
}

} // namespace test
