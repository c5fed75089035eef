#include "app/EventInfo.hpp"

#include <charconv>
#include <string>

std::string eventSettingsKey(const EventInfo& event) {
    // Six decimals, as "%f" prints them (both round exactly); the key text stops at a NUL as "%s" would.
    char digits[400];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, static_cast<double>(event.fix_date),
                                      std::chars_format::fixed, 6);
    std::string date = error == std::errc() ? std::string(digits, end) : std::to_string(event.fix_date);
    return "event_" + std::string(event.tbl_key.c_str()) + "_" + date;
}
