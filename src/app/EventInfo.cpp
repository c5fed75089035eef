#include "app/EventInfo.hpp"

#include <charconv>
#include <cstdio>
#include <string>

std::string eventSettingsKey(const EventInfo& event) {
    // Six decimals, as "%f" prints them (both round exactly); the key text stops at a NUL as "%s" would.
    char digits[400];
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
    // The web build's libc++ has no floating-point to_chars; its C library has only the "C" locale.
    const int length = std::snprintf(digits, sizeof digits, "%f", static_cast<double>(event.fix_date));
    const std::string date = length > 0 && length < static_cast<int>(sizeof digits)
                                 ? std::string(digits, length)
                                 : std::to_string(event.fix_date);
#else
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, static_cast<double>(event.fix_date),
                                      std::chars_format::fixed, 6);
    const std::string date = error == std::errc() ? std::string(digits, end) : std::to_string(event.fix_date);
#endif
    // Made in one buffer: the start-up answer forms a key for each of its events.
    const std::string_view name(event.tbl_key.c_str());
    std::string key;
    key.reserve(7 + name.size() + date.size());
    key.append("event_").append(name).append("_").append(date);
    return key;
}
