#include "net/EventInfo.hpp"

#include <cstdio>

std::string eventSettingsKey(const EventInfo& event) {
    const double fixDate = static_cast<double>(event.fix_date);
    int length = std::snprintf(nullptr, 0, "event_%s_%f", event.tbl_key.c_str(), fixDate);
    if (length < 0)
        return "event_";
    std::string key(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(key.data(), key.size(), "event_%s_%f", event.tbl_key.c_str(), fixDate);
    key.resize(static_cast<std::size_t>(length));
    return key;
}
