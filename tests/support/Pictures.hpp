#pragma once

#include <string>

namespace test {

// Writes a real PNG of `width` x `height` pixels of one opaque colour at `path` (folders created); false
// when it cannot be written.
bool writeSolidPng(const std::string& path, int width, int height);

} // namespace test
