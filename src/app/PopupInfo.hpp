#pragma once

#include <string>

// One promoted app of the cross-promotion popup; copied by value into Util's list.
struct PopupInfo {
    int view_order = 0;
    std::string package;  // package id: store page and reports
    std::string apple_id; // store identifier ("apple_id", else the package)
    std::string img_text; // caption shown on the popup
    std::string img_url;  // base URL of the picture
    std::string img;      // picture file name: appended to img_url, and the cached file's name
    float fix_date = 0;   // the service's revision stamp
};
