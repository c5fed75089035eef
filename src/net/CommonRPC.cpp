#include "net/CommonRPC.hpp"

#include "app/AppConfig.hpp"
#include "app/PictureCache.hpp"
#include "app/Util.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/base/Log.hpp"
#include "engine/base/Version.hpp"
#include "engine/http/HttpClient.hpp"
#include "engine/http/HttpRequest.hpp"
#include "net/Parameter.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Moves `record` (an element of `records` at `at` or after it) to the place `at` of the kept ones.
template <typename Record> void keepAt(std::vector<Record>& records, std::size_t at, Record& record) {
    // Moving a record onto itself could empty it, so one already in its place is skipped. That is
    // the case for as long as no earlier record was dropped.
    if (&records[at] != &record)
        records[at] = std::move(record);
}

constexpr const char* kInitPath = "/rpc/mobile/other/main/init/v2";

// The path must bring its own leading slash: "host//" and "/rpc" give "host/rpc". The base is
// taken by value because it is trimmed here.
std::string joinUrl(std::string base, const char* path) {
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + path;
}

// The platform the game was built for, as the User-Agent names it.
constexpr const char* kPlatform =
#if defined(__EMSCRIPTEN__)
    "web";
#elif defined(__ANDROID__)
    "Android";
#elif defined(__linux__)
    "Linux";
#elif defined(__APPLE__)
    "macOS";
#elif defined(_WIN32)
    "Windows";
#else
    "unknown";
#endif

// Frames one request the one way the client does: URL, method, body bytes, the game's User-Agent, handler;
// then hands it over. A request without a handler (a report) is one nobody waits for: it goes in the
// background lane, so it never holds the start-up request or a picture.
void sendRequest(const std::string& url, engine::HttpRequest::Type type, const std::string& body,
                 engine::HttpRequest::Callback handler) {
    engine::HttpRequest* request = engine::HttpRequest::create();
    request->setUrl(url);
    request->setRequestType(type);
    if (type == engine::HttpRequest::Type::POST)
        request->setRequestData(body.data(), body.size());
    request->setHeaders({"User-Agent: " + CommonRPC::userAgent()});
    if (handler)
        request->setResponseCallback(std::move(handler));
    else
        request->setLane(engine::HttpRequest::Lane::Background);
    engine::HttpClient::shared().send(request);
}

// A picture the service says it does not have (any more): nothing will come of asking again now.
bool isUnavailable(long status) {
    return status == 404 || status == 410;
}

} // namespace

CommonRPC* CommonRPC::_instance = nullptr;

std::string CommonRPC::userAgent() {
    return std::string("habitgame/") + engine::programVersion() + " (" + kPlatform + ")";
}

// Created on first use and not deleted here, which is what lets the request handlers keep a plain
// this.
CommonRPC* CommonRPC::getInstance() {
    if (!_instance)
        _instance = new CommonRPC();
    return _instance;
}

// Ends an exchange either way. The callback stays stored afterwards, and without one nothing
// happens.
void CommonRPC::finish(bool ok) {
    if (resultCallback) {
        // Copied: the callback may start another exchange and replace the stored one.
        auto callback = resultCallback;
        callback(ok);
    }
}

void CommonRPC::startNetwork(std::function<void(bool)> callback) {
    // This replaces the callback of an exchange still under way, whose end is then reported to the
    // new one.
    resultCallback = std::move(callback);
    requestInitData();
}

void CommonRPC::requestInitData() {
    Util* util = Util::shared();
    Parameter parameter;
    parameter.putData("package_name", util->getPackageID());
    parameter.putData("os", util->getOS());
    sendRequest(joinUrl(AppConfig::shared().serviceBaseUrl, kInitPath), engine::HttpRequest::Type::POST,
                parameter.makeParameters(),
                [this](engine::HttpClient* client, engine::HttpResponse* response) {
                    onHttpInitResultData(client, response);
                });
}

void CommonRPC::onHttpInitResultData(engine::HttpClient*, engine::HttpResponse* response) {
    if (!response || !response->isSucceed()) {
        finish(false);
        return;
    }
    const std::vector<char>& data = response->getResponseData();
    handleInitAnswer(std::string(data.begin(), data.end()));
}

void CommonRPC::handleInitAnswer(std::string body) {
    // The shortest body is no data at any exchange; a longer one that holds no answer (an error page from a
    // proxy, a cut answer) fails only an exchange that has nothing to fall back on.
    const bool tooShort = body.size() <= 2;
    if (readInitAnswer(std::move(body))) {
        hasAnswer = true;
        requestImageDownload();
    } else if (hasAnswer && !tooShort) {
        engine::log("____ %s, ANSWER IGNORED :: not a JSON object; the earlier answer is kept",
                    "onHttpInitResultData");
        requestImageDownload();
    } else {
        finish(false);
    }
}

bool CommonRPC::readInitAnswer(std::string body) {
    // The answer is logged up to a NUL, as "%s" would print it (the log keeps the start of a long one).
    engine::logText(">>>>> onHttpInitResultData , RPC_RESULT : ", body.c_str());
    // The lists it carries are read into the memory of those they replace.
    Util* util = Util::shared();
    std::optional<StartupAnswer> answer =
        parseStartupAnswer(std::move(body), AnswerStorage{&util->eventInfos, &util->popupInfos});
    if (!answer)
        return false;
    storeInitAnswer(std::move(*answer));
    return true;
}

void CommonRPC::storeInitAnswer(StartupAnswer answer) {
    Util* util = Util::shared();
    // What this answer names stays in the picture cache; what answers stopped naming ages out (below).
    const std::size_t queuedBefore = imageQueue.size();
    std::vector<std::string> restKeys;
    util->popupPeriodHours = answer.popupPeriodHours;
    util->serverTime = answer.serverTime;

    if (answer.status) {
        util->versionCode = answer.status->versionCode;
        util->serviceActive = answer.status->serviceActive;
    }

    if (answer.youtube) {
        util->youtubeLink = std::move(answer.youtube->link);
        util->youtubeImage = std::move(answer.youtube->image);
        if (!util->youtubeImage.empty())
            imageQueue.push_back(util->youtubeImage);
    }

    if (answer.more) {
        util->morePackage = std::move(answer.more->package);
        util->moreIcon = std::move(answer.more->icon);
        if (!util->moreIcon.empty())
            imageQueue.push_back(util->moreIcon);
    }

    // Each list is filtered in place and then takes Util's list's place: an answer of hundreds of records
    // makes no second array of them.
    if (answer.events) {
        std::vector<EventInfo>& events = *answer.events;
        auto& settings = engine::Settings::shared();
        std::size_t listed = 0;
        for (EventInfo& event : events) {
            if (util->popupSettingTime == 0)
                util->popupSettingTime = event.fix_date;
            if (event.img_url.empty())
                continue;
            imageQueue.push_back(event.img_url);
            std::string key = eventSettingsKey(event);
            float restingUntil = settings.getFloatForKey(key, 0);
            if (settings.hasKey(key))
                restKeys.push_back(std::move(key));
            if (restingUntil <= 0 || util->serverTime > restingUntil)
                keepAt(events, listed++, event);
        }
        events.erase(events.begin() + static_cast<std::ptrdiff_t>(listed), events.end());
        util->eventInfos = std::move(events);
    }

    if (answer.apps) {
        std::vector<PopupInfo>& apps = *answer.apps;
        std::size_t listed = 0;
        for (PopupInfo& app : apps) {
            if (util->popupSettingTime == 0)
                util->popupSettingTime = app.fix_date;
            if (app.img.empty() || app.img_url.empty())
                continue;
            imageQueue.push_back(app.img_url + app.img);
            keepAt(apps, listed++, app);
        }
        apps.erase(apps.begin() + static_cast<std::ptrdiff_t>(listed), apps.end());
        util->popupInfos = std::move(apps);
    }

    if (!util->popupInfos.empty())
        util->savePopupInfo();
    PictureCache::noteAnswer(imageQueue, queuedBefore, restKeys, util->serverTime);
}

void CommonRPC::requestImageDownload() {
    while (!imageQueue.empty()) {
        const std::string url = imageQueue.front();
        const std::string name = Util::getImageName(url);
        if (name.empty()) {
            engine::log("____ %s, IMAGE NAME REFUSED :: %s", "requestImageDownload", url.c_str());
            imageQueue.pop_front();
            continue;
        }
        // Only a picture the game can show counts as cached; anything else under the name is fetched again,
        // unless the guard refused it before (or it does not fit the cache).
        if (!PictureCache::needsDownload(name)) {
            imageQueue.pop_front();
            continue;
        }
        sendRequest(url, engine::HttpRequest::Type::GET, "",
                    [this](engine::HttpClient* client, engine::HttpResponse* response) {
                        resultImageDownload(client, response);
                    });
        return;
    }
    finish(true);
}

void CommonRPC::resultImageDownload(engine::HttpClient*, engine::HttpResponse* response) {
    const bool unavailable = response && isUnavailable(response->getResponseCode());
    if (!response || (!response->isSucceed() && !unavailable)) {
        // The URL stays at the head: the next exchange retries it first.
        finish(false);
        return;
    }
    // The bytes belong to the URL that was asked for; name them after it, not after whatever is at the head
    // now (two overlapping exchanges share the queue).
    const std::string url = response->getHttpRequest() ? response->getHttpRequest()->getUrl() : std::string();
    dropFromQueue(url);
    if (unavailable) {
        // The service is fine; it has no such picture. Its popup shows the stand-in, like a picture the guard
        // refuses, and the other pictures are still fetched. The next exchange that names it asks again.
        engine::log("____ %s, PICTURE UNAVAILABLE :: %s, status %ld", "resultImageDownload",
                    Util::getImageName(url).c_str(), response->getResponseCode());
        requestImageDownload();
        return;
    }

    const std::string name = Util::getImageName(url);
    if (name.empty()) {
        engine::log("____ %s, IMAGE NAME REFUSED :: %s", "resultImageDownload", url.c_str());
    } else if (PictureCache::store(name, response->getResponseData())) {
        auto& settings = engine::Settings::shared();
        settings.setBoolForKey(name, true);
        settings.flush();
    }
    requestImageDownload();
}

void CommonRPC::dropFromQueue(const std::string& url) {
    if (!imageQueue.empty() && imageQueue.front() == url) {
        imageQueue.pop_front();
    } else {
        auto it = std::find(imageQueue.begin(), imageQueue.end(), url);
        if (it != imageQueue.end())
            imageQueue.erase(it);
    }
}

void CommonRPC::setUserAction(const std::string& action, const std::string& package, const std::string& os,
                              const std::string& country, int home, int list, int banner, int popup,
                              const std::string& targetPackage) {
    Parameter parameter;
    parameter.putData("package", package);
    parameter.putData("os", os);
    parameter.putData("country", country);
    parameter.putData("home", home);
    parameter.putData("list", list);
    parameter.putData("banner", banner);
    parameter.putData("popup", popup);
    // Both actions send the same fields except the target's, whose key and request path depend on
    // the action. An unknown action is logged and nothing is sent.
    const char* path = nullptr;
    if (action == "click") {
        parameter.putData("click_package", targetPackage);
        path = "/rpc/mobile/advertise/click";
    } else if (action == "show") {
        parameter.putData("popup_package", targetPackage);
        path = "/rpc/mobile/advertise/show";
    } else {
        engine::log("____ %s, UNKNOWN ACTION :: %s", "setUserAction", action.c_str());
        return;
    }
    sendRequest(joinUrl(AppConfig::shared().effectiveReportBaseUrl(), path), engine::HttpRequest::Type::POST,
                parameter.makeParameters(), nullptr);
}

void CommonRPC::setEventAction(const std::string& package, const std::string& os, const std::string& country,
                               const std::string& type, const std::string& eventName) {
    Parameter parameter;
    parameter.putData("package", package);
    parameter.putData("os", os);
    parameter.putData("country", country);
    // Unlike the action above, the type is passed on unchecked as a field, and the path is the
    // same for every type.
    parameter.putData("type", type);
    parameter.putData("event_name", eventName);
    sendRequest(joinUrl(AppConfig::shared().effectiveReportBaseUrl(), "/rpc/mobile/advertise/event"),
                engine::HttpRequest::Type::POST, parameter.makeParameters(), nullptr);
}
