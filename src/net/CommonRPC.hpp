#pragma once

#include "net/StartupAnswer.hpp"

#include <deque>
#include <functional>
#include <string>

namespace engine {
class HttpClient;
class HttpResponse;
} // namespace engine

// The client of the publisher's service: the start-up exchange (request, answer into Util), the picture
// cache it fills, and the fire-and-forget show/click reports. One process-wide instance, never destroyed.
class CommonRPC {
public:
    static CommonRPC* getInstance();
    static CommonRPC* _instance;

    // Stores `callback` (replacing an earlier one) and sends the start-up request. The callback runs once per
    // exchange on the main thread: false when the request failed or the answer is too short or not a JSON
    // object, true once the answer is stored and every queued picture is on disk (or dropped); false at a
    // failed picture download.
    void startNetwork(std::function<void(bool)> callback);
    void requestInitData();
    void onHttpInitResultData(engine::HttpClient* client, engine::HttpResponse* response);

    // Works the picture queue off, one URL at a time.
    void requestImageDownload();
    void resultImageDownload(engine::HttpClient* client, engine::HttpResponse* response);

    // Reports about promoted apps: action "show" or "click".
    void setUserAction(const std::string& action, const std::string& package, const std::string& os,
                       const std::string& country, int home, int list, int banner, int popup,
                       const std::string& targetPackage);
    // Reports about an event: type "show" or "click".
    void setEventAction(const std::string& package, const std::string& os, const std::string& country,
                        const std::string& type, const std::string& eventName);

    // Picture URLs still to fetch, oldest first.
    std::deque<std::string> imageQueue;
    std::function<void(bool)> resultCallback;

    // The start-up answer's handling from the body on (used by the response handler): reads it, then
    // works the picture queue off.
    void handleInitAnswer(std::string body);
    // Logs the answer, reads it (parseStartupAnswer) and stores it; false when the body holds no answer (too
    // short, or not a JSON object after an optional UTF-8 byte-order mark): that fails the exchange, and
    // nothing is stored or queued. The body is read in place.
    bool readInitAnswer(std::string body);
    // Writes an answer into Util and queues its pictures (the header's, every event's, then the listed
    // apps'): a block the answer lacks leaves its fields alone, a list it carries replaces Util's. An event
    // without a picture, or resting (its settings key holds a time not yet passed; its picture is still
    // queued), is not listed; an app without a picture is dropped. The first non-zero fix_date met fixes
    // popupSettingTime; a listed app set goes through Util::savePopupInfo.
    void storeInitAnswer(StartupAnswer answer);

private:
    CommonRPC() = default;
    void finish(bool ok);
};
