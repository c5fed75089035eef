#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Length of the valid UTF-8 sequence that starts at text[i] (1 for ASCII), or 0 when the bytes there are
// not one: a stray continuation byte, a cut sequence, an overlong form, a surrogate or a code point past
// U+10FFFF.
std::size_t validUtf8Length(std::string_view text, std::size_t i);

// `text` with every byte that does not start a valid sequence replaced by U+FFFD; `changed` (when given)
// says whether anything was replaced.
std::string toValidUtf8(std::string_view text, bool* changed = nullptr);

} // namespace engine
