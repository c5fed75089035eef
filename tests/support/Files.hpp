#pragma once

#include <filesystem>
#include <string>

namespace test {

// The whole file as bytes; "" when it cannot be read.
std::string readFile(const std::string& path);

// Writes `bytes` as the whole file, creating the folders above it.
void writeFile(const std::string& path, const std::string& bytes);

// The kind of `path` itself, without following a link: "none", "directory", "fifo", "link" or "file".
std::string kindOf(const std::filesystem::path& path);

// Makes a FIFO at `path` (a test fails when it cannot).
void makeFifo(const std::filesystem::path& path);

} // namespace test
