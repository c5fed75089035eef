#include "net/CommonRPC.hpp"

#include "app/AppConfig.hpp"
#include "app/Util.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/base/Log.hpp"
#include "engine/http/HttpClient.hpp"
#include "engine/http/HttpRequest.hpp"
#include "net/Parameter.hpp"
#include "app/PictureCache.hpp"

#include <rapidjson/document.h>

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kInitPath = "/rpc/mobile/other/main/init/v2";

std::string joinUrl(std::string base, const char* path) {
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + path;
}

// Frames one request the one way the client does: URL, method, body bytes, handler; then hands it over.
void sendRequest(const std::string& url, engine::HttpRequest::Type type, const std::string& body,
                 engine::HttpRequest::Callback handler) {
    engine::HttpRequest* request = engine::HttpRequest::create();
    request->setUrl(url);
    request->setRequestType(type);
    if (type == engine::HttpRequest::Type::POST)
        request->setRequestData(body.data(), body.size());
    if (handler)
        request->setResponseCallback(std::move(handler));
    engine::HttpClient::shared().send(request);
}

using JsonValue = rapidjson::Value;

const JsonValue* member(const JsonValue& object, const char* key) {
    if (!object.IsObject())
        return nullptr;
    auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// An integer field; absent, null or not a number reads as 0 (a wrong type is logged).
int readInt(const JsonValue& object, const char* key) {
    const JsonValue* v = member(object, key);
    if (!v || v->IsNull())
        return 0;
    if (v->IsInt())
        return v->GetInt();
    if (v->IsNumber()) {
        double d = v->GetDouble();
        return d >= 2147483647.0 ? 2147483647 : d <= -2147483648.0 ? -2147483647 - 1 : static_cast<int>(d);
    }
    engine::log("____ %s, NOT A NUMBER :: %s", "onHttpInitResultData", key);
    return 0;
}

// Any JSON number as a 32-bit float; absent, null or not a number reads as 0.
float readFloat(const JsonValue& object, const char* key) {
    const JsonValue* v = member(object, key);
    if (!v || v->IsNull())
        return 0;
    if (v->IsNumber())
        return static_cast<float>(v->GetDouble());
    engine::log("____ %s, NOT A NUMBER :: %s", "onHttpInitResultData", key);
    return 0;
}

// An optional string field: "" when absent, null or not a string.
std::string readString(const JsonValue& object, const char* key) {
    const JsonValue* v = member(object, key);
    if (v && v->IsString())
        return std::string(v->GetString(), v->GetStringLength());
    return "";
}

// A required string field: false when absent or not a string.
bool requireString(const JsonValue& object, const char* key, std::string& out) {
    const JsonValue* v = member(object, key);
    if (!v || !v->IsString())
        return false;
    out.assign(v->GetString(), v->GetStringLength());
    return true;
}

bool presentAndNotNull(const JsonValue* v) {
    return v && !v->IsNull();
}

} // namespace

CommonRPC* CommonRPC::_instance = nullptr;

CommonRPC* CommonRPC::getInstance() {
    if (!_instance)
        _instance = new CommonRPC();
    return _instance;
}

void CommonRPC::finish(bool ok) {
    if (resultCallback) {
        // Copied: the callback may start another exchange and replace the stored one.
        auto callback = resultCallback;
        callback(ok);
    }
}

void CommonRPC::startNetwork(std::function<void(bool)> callback) {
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

void CommonRPC::handleInitAnswer(const std::string& body) {
    if (readInitAnswer(body))
        requestImageDownload();
    else
        finish(false);
}

bool CommonRPC::readInitAnswer(const std::string& body) {
    // The whole answer is logged, up to a NUL as "%s" would print it; made as one string, not formatted.
    std::string line = ">>>>> onHttpInitResultData , RPC_RESULT : ";
    line.append(body.c_str());
    engine::logText(line);
    // A UTF-8 byte-order mark before the JSON text may be ignored (RFC 8259); the answer is what follows it.
    const std::size_t start = body.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (body.size() - start <= 2)
        return false;

    rapidjson::Document doc;
    // Iterative parsing: a deeply nested answer must not exhaust the stack. Parsed in place in a copy of
    // the answer (which the strings then point into), so no string is copied twice.
    std::string text = body.substr(start);
    doc.ParseInsitu<rapidjson::kParseIterativeFlag>(text.data());
    // An answer that is not a JSON object (an error page, a cut body, a number beyond the double range) holds
    // no start-up data: the exchange failed, and nothing is stored.
    if (doc.HasParseError()) {
        engine::log("____ %s, NOT JSON :: offset %zu", "onHttpInitResultData", doc.GetErrorOffset());
        return false;
    }
    if (!doc.IsObject()) {
        engine::log("____ %s, NOT AN OBJECT", "onHttpInitResultData");
        return false;
    }

    Util* util = Util::shared();
    util->popupPeriodHours = readInt(doc, "popup_period");
    (void)readInt(doc, "review_period");
    util->serverTime = readFloat(doc, "time");

    if (const JsonValue* status = member(doc, "status_info"); presentAndNotNull(status)) {
        if (status->IsObject()) {
            util->versionCode = readInt(*status, "version_code");
            util->serviceActive = readInt(*status, "active");
        } else {
            engine::log("____ %s, status_info IS NOT AN OBJECT", "onHttpInitResultData");
        }
    }

    if (const JsonValue* youtube = member(doc, "youtube_info");
        presentAndNotNull(youtube) && youtube->IsObject() && youtube->MemberCount() > 0) {
        util->youtubeLink = readString(*youtube, "link");
        util->youtubeImage = readString(*youtube, "img");
        if (!util->youtubeImage.empty())
            imageQueue.push_back(util->youtubeImage);
    }

    if (const JsonValue* more = member(doc, "more_info");
        presentAndNotNull(more) && more->IsObject() && more->MemberCount() > 0) {
        util->morePackage = readString(*more, "package");
        util->moreIcon = readString(*more, "icon");
        if (!util->moreIcon.empty())
            imageQueue.push_back(util->moreIcon);
    }

    if (const JsonValue* events = member(doc, "event_info"); presentAndNotNull(events)) {
        if (!events->IsArray()) {
            engine::log("____ %s, event_info IS NOT AN ARRAY", "onHttpInitResultData");
        } else {
            util->eventInfos.clear();
            util->eventInfos.reserve(events->Size());
            auto& settings = engine::Settings::shared();
            for (const JsonValue& element : events->GetArray()) {
                EventInfo event;
                if (!element.IsObject() || !requireString(element, "tbl_key", event.tbl_key) ||
                    !requireString(element, "event_name", event.event_name) ||
                    !requireString(element, "event_link", event.event_link) ||
                    !requireString(element, "img_url", event.img_url) ||
                    !requireString(element, "btn_text", event.btn_text)) {
                    engine::log("____ %s, EVENT RECORD SKIPPED :: %s", "onHttpInitResultData",
                                "a required string is missing");
                    continue;
                }
                event.interval = readFloat(element, "interval");
                event.fix_date = readFloat(element, "fix_date");
                if (util->popupSettingTime == 0)
                    util->popupSettingTime = event.fix_date;
                if (event.img_url.empty())
                    continue;
                imageQueue.push_back(event.img_url);
                float restingUntil = settings.getFloatForKey(eventSettingsKey(event), 0);
                if (restingUntil <= 0 || util->serverTime > restingUntil)
                    util->eventInfos.push_back(std::move(event));
            }
        }
    }

    if (const JsonValue* apps = member(doc, "popup_list"); presentAndNotNull(apps)) {
        if (!apps->IsArray()) {
            engine::log("____ %s, popup_list IS NOT AN ARRAY", "onHttpInitResultData");
        } else {
            util->popupInfos.clear();
            util->popupInfos.reserve(apps->Size());
            for (const JsonValue& element : apps->GetArray()) {
                PopupInfo app;
                if (!element.IsObject() || !requireString(element, "package", app.package) ||
                    !requireString(element, "img_url", app.img_url) ||
                    !requireString(element, "img", app.img) ||
                    !requireString(element, "img_text", app.img_text)) {
                    engine::log("____ %s, APP RECORD SKIPPED :: %s", "onHttpInitResultData",
                                "a required string is missing");
                    continue;
                }
                app.view_order = readInt(element, "view_order");
                if (!requireString(element, "apple_id", app.apple_id))
                    app.apple_id = app.package;
                app.fix_date = readFloat(element, "fix_date");
                if (util->popupSettingTime == 0)
                    util->popupSettingTime = app.fix_date;
                if (app.img.empty() || app.img_url.empty())
                    continue;
                imageQueue.push_back(app.img_url + app.img);
                util->popupInfos.push_back(std::move(app));
            }
        }
    }

    if (!util->popupInfos.empty())
        util->savePopupInfo();
    return true;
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
        // Only a picture the game can show counts as cached; anything else under the name is fetched again.
        if (PictureCache::has(name)) {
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
    if (!response || !response->isSucceed()) {
        // The URL stays at the head: the next exchange retries it first.
        finish(false);
        return;
    }
    // The bytes belong to the URL that was asked for; name them after it, not after whatever is at the head
    // now (two overlapping exchanges share the queue).
    const std::string url = response->getHttpRequest() ? response->getHttpRequest()->getUrl() : std::string();
    if (!imageQueue.empty() && imageQueue.front() == url) {
        imageQueue.pop_front();
    } else {
        auto it = std::find(imageQueue.begin(), imageQueue.end(), url);
        if (it != imageQueue.end())
            imageQueue.erase(it);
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
    parameter.putData("type", type);
    parameter.putData("event_name", eventName);
    sendRequest(joinUrl(AppConfig::shared().effectiveReportBaseUrl(), "/rpc/mobile/advertise/event"),
                engine::HttpRequest::Type::POST, parameter.makeParameters(), nullptr);
}
