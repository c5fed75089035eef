#pragma once

#include <string>

// One event announced by the start-up data; copied by value into Util's list.
struct EventInfo {
    std::string tbl_key;    // the service's id of the event; part of its settings key
    std::string event_name; // name sent with event reports
    float interval = 0;     // pause (ms) after the user dealt with the event
    std::string event_link; // page opened by the event button
    std::string img_url;    // full URL of the event picture
    std::string btn_text;   // label of the event button
    float fix_date = 0;     // the service's revision stamp; part of the settings key
};

// The settings key that holds the service time before which this event is not shown again:
// "event_%s_%f" from tbl_key and fix_date (widened to double, six decimals).
std::string eventSettingsKey(const EventInfo& event);
