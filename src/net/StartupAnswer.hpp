#pragma once

#include "app/EventInfo.hpp"
#include "app/PopupInfo.hpp"

#include <cstddef>
#include <functional>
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

// One place where the game does otherwise than the answer says, at its JSON path.
struct AnswerProblem {
    std::string path;   // "event_info[2].btn_text"
    std::string what;   // what the answer holds there: "missing", "a number, expected a string"
    std::string effect; // what the game does about it: "the record is skipped"
    // The tag of the game's own log line ("EVENT RECORD SKIPPED"); "" for what the game does not log (an
    // unknown key, a picture name, a clamped number): those only the answer checker reports.
    const char* logTag = "";

    // "event_info[2].btn_text: missing (the record is skipped)"
    std::string line() const;
};

// A picture the answer names, as the game fetches and caches it.
struct AnswerPicture {
    std::string path;      // "event_info[0].img_url"
    std::string url;       // the address fetched
    std::string cacheName; // the file it is cached as
};

// How an answer was read: the answer, or why the body holds none.
struct StartupAnswerReading {
    std::optional<StartupAnswer> answer;
    enum class Failure { None, TooShort, NotJson, NotAnObject };
    Failure failureKind = Failure::None;
    std::string failure;         // "" with an answer: "not JSON (Missing a name...) at offset 8", ...
    std::size_t errorOffset = 0; // where JSON parsing stopped (NotJson)
    // With `everything`: each picture of a record that is kept, and of the header, that the game caches.
    std::vector<AnswerPicture> pictures;
};

// The lists of an earlier answer, whose memory a new reading takes over: a list the new answer carries is
// read over the vector's records (their strings keep their buffers, so an answer like the last one allocates
// almost nothing) and the vector is left empty; a list the answer does not carry, or a body that holds no
// answer, leaves its vector as it was.
struct AnswerStorage {
    std::vector<EventInfo>* events = nullptr;
    std::vector<PopupInfo>* apps = nullptr;
};

// Reads the answer from its body, touching no state but `storage`: the one reading of the start-up answer,
// for the game and for the answer checker. Nothing when the body holds no answer: 2 bytes or fewer, or not a
// JSON object (a UTF-8 byte-order mark before it is skipped). A record lacking a required string, or with a
// `tbl_key` over kMaxEventKeyBytes, is left out; numbers of another type read as 0. Each such place goes to
// `problems` in the answer's order; with `everything` it also gets what the game passes over silently
// (unknown and repeated keys, pictures that are never cached, values that are clamped, records without a
// picture). The body is parsed in place (an answer of hundreds of records is not copied once more): a caller
// that is done with it moves it in.
StartupAnswerReading readStartupAnswer(std::string body, const std::function<void(AnswerProblem)>& problems,
                                       bool everything, AnswerStorage storage = {});

// The game's reading: readStartupAnswer with one log line for each problem the game logs
// ("____ onHttpInitResultData, EVENT RECORD SKIPPED :: event_info[2].btn_text: missing").
std::optional<StartupAnswer> parseStartupAnswer(std::string body, AnswerStorage storage = {});
