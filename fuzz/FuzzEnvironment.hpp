#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// A headless engine for readers that need one: a private writable folder (settings file and picture
// cache), the real assets, the program's scenes in the scene factory, and every HTTP transfer sent to a
// closed loopback port, so no input can make the fuzzer reach the network. Done once per process; returns
// the writable folder (ending in "/").
const std::string& prepareEngine();

// The input as text (it may hold NUL bytes).
inline std::string text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Writes `bytes` to `path`, replacing it; aborts when it cannot (the fuzz run itself is broken then).
void writeFile(const std::string& path, const std::string& bytes);

} // namespace fuzz
