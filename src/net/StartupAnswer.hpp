#pragma once

#include "app/EventInfo.hpp"
#include "app/PopupInfo.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The service's start-up answer as plain values, before anything of it is stored. A block the answer does
// not carry is empty here, and whoever applies the answer leaves what that block would set as it was.
struct StartupAnswer {
    int popupPeriodHours = 0; // "popup_period" (hours); absent or null reads as 0
    float serverTime = 0;     // "time" (ms); absent or null reads as 0

    struct Status {
        int versionCode = 0;   // "version_code", newest version of the app
        int serviceActive = 0; // "active", 1 while the service runs
    };
    std::optional<Status> status; // "status_info" when it is an object

    struct Video {
        std::string link;  // "link": the video channel
        std::string image; // "img": picture URL of the header's video button
    };
    std::optional<Video> youtube; // "youtube_info" when it is an object with members

    struct MoreApps {
        std::string package; // "package"
        std::string icon;    // "icon": picture URL of the header's more-apps button
    };
    std::optional<MoreApps> more; // "more_info" when it is an object with members

    // "event_info" and "popup_list" when they are arrays: every record that could be built, in the answer's
    // order, also those without a picture (which are not listed when the answer is applied).
    std::optional<std::vector<EventInfo>> events;
    std::optional<std::vector<PopupInfo>> apps;
};

// The longest `tbl_key` an event may have. The key goes into the settings file (the event's rest), where a
// key of megabytes would make every later flush write megabytes, or fail beyond what the store reads back.
constexpr std::size_t kMaxEventKeyBytes = 256;

// Reads the answer from its body, touching no state; its only effects are log lines. Nothing when the body
// holds no answer: 2 bytes or fewer, or not a JSON object (a UTF-8 byte-order mark before it is skipped).
// A record lacking a required string, or with a `tbl_key` over kMaxEventKeyBytes, is left out with one log
// line; numbers of another type read as 0 with one. The body is parsed in place (an answer of hundreds of
// records is not copied once more): a caller that is done with it moves it in.
std::optional<StartupAnswer> parseStartupAnswer(std::string body);
