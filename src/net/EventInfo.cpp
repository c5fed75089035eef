#include "net/EventInfo.hpp"

#include <string>

std::string eventSettingsKey(const EventInfo& event) {
    // std::to_string of a double prints exactly what "%f" prints; the key text stops at a NUL as "%s" would.
    return "event_" + std::string(event.tbl_key.c_str()) + "_" +
           std::to_string(static_cast<double>(event.fix_date));
}
