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
    // exchange on the main thread: false when the request failed, the answer is 2 bytes or shorter, or it is
    // not a JSON object while no earlier exchange of this process had an answer (a later one keeps the data
    // it has and carries on); true once the answer is stored and every queued picture is on disk, dropped,
    // unavailable (404 or 410) or refused; false at a picture download that failed otherwise.
    void startNetwork(std::function<void(bool)> callback);
    void requestInitData();
    void onHttpInitResultData(engine::HttpClient* client, engine::HttpResponse* response);

    // Works the picture queue off, one URL at a time.
    void requestImageDownload();
    void resultImageDownload(engine::HttpClient* client, engine::HttpResponse* response);

    // What every request to the service and its pictures says it is: "habitgame/VERSION (PLATFORM)".
    static std::string userAgent();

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
    // Whether an exchange of this process has had an answer; from then on a body that holds none is ignored.
    bool hasAnswer = false;

    // The start-up answer's handling from the body on (used by the response handler): reads it, then
    // works the picture queue off. A body of more than 2 bytes that holds no answer fails the exchange only
    // while there was no answer before; later the data stays as it was and the pictures still queued are
    // fetched.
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
    // Takes `url` out of the queue: the head when it is the one, else its first entry.
    void dropFromQueue(const std::string& url);
};
