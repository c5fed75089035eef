#pragma once

#include <rapidjson/document.h>

namespace test {

// The first node of a `dump` tree, depth first, whose game class (`cls`) or engine type (`type`) is `cls`
// and, unless `tag` is negative, whose tag is `tag`; null when there is none.
const rapidjson::Value* findNode(const rapidjson::Value& tree, const char* cls, int tag = -1);

} // namespace test
