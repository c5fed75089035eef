/*
 * Checks UTF-8 one sequence at a time: toValidUtf8 walks the text, copies what validUtf8Length
 * accepts and writes U+FFFD for a byte it rejects.
 */
#include "engine/base/Utf8.hpp"

namespace engine {

std::size_t validUtf8Length(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // Read before the length check below, so i must be less than text.size().
    unsigned char lead = byte(i);
    std::size_t length;
    unsigned int code;
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only start overlong forms, so the check after the loop needs no case for
    // length 2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not valid UTF-8.
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

std::string toValidUtf8(std::string_view text, bool* changed) {
    std::string out;
    out.reserve(text.size());
    bool replaced = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = validUtf8Length(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            replaced = true;
            // Skipping one byte keeps valid text after a cut sequence: E2 82 41 becomes two
            // U+FFFD, then "A".
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    if (changed)
        *changed = replaced;
    return out;
}

} // namespace engine
