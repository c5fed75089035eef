#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace fuzz {

// The text tables as the menus read them before they had a type of their own: a map filled in document
// order from each key element's text and the next element's text (the last of a repeated key wins). The
// reference that the table reader is checked against, by its fuzz target and its tests.
std::map<std::string, std::string> plainStringTable(const char* data, std::size_t size);

} // namespace fuzz
