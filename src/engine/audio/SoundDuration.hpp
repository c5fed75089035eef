#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {

// The playing time of an MP3 (sum of its MPEG audio frames, after any ID3v2 tag) or a PCM WAV file, in
// seconds; nothing when the bytes are neither. Cheap: a header walk, no decoding.
std::optional<double> soundDurationSeconds(const std::vector<unsigned char>& bytes);
// Reads the file and measures it; nothing when it cannot be read or measured.
std::optional<double> soundFileDurationSeconds(const std::string& fullPath);

} // namespace engine
