#pragma once

#include <string>

namespace test {

// The whole file as bytes; "" when it cannot be read.
std::string readFile(const std::string& path);

// Writes `bytes` as the whole file, creating the folders above it.
void writeFile(const std::string& path, const std::string& bytes);

} // namespace test
