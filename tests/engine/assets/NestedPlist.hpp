#pragma once

#include <string>

namespace test {

// A property list of `depth` arrays, each inside the one before: for the readers' nesting limits.
inline std::string nestedPlistArrays(int depth) {
    std::string text = "<plist>";
    for (int i = 0; i < depth; ++i)
        text += "<array>";
    for (int i = 0; i < depth; ++i)
        text += "</array>";
    return text + "</plist>";
}

} // namespace test
