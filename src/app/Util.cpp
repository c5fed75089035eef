/*
 * Holds the app-wide state in one object made on first use, and passes platform calls on to Host.
 * The popup methods share three stored settings: the index, the last shown time and the set time.
 * They compare these with serverTime, popupSettingTime, popupPeriodHours and popupInfos, so those
 * members must be filled before the popup methods are called.
 */
#include "app/Util.hpp"

#include "app/PictureCache.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/platform/Application.hpp"
#include "host/Host.hpp"

Util* Util::s_player = nullptr;

Util* Util::shared() {
    if (!s_player)
        s_player = new Util();
    return s_player;
}

Util::Util() {
    // Runs before s_player is assigned, so init() must not call shared(): that would construct a
    // second object and recurse.
    init();
}

void Util::init() {
    backgroundImage.clear();
    titleSound.clear();
    isGamePaused = false;
    isBackSound = engine::Settings::shared().getBoolForKey("isBackSound", true);
    gameKind = 0;
    gameId = 0;
    currentGameScene = nullptr;
    openMessageBox = nullptr;
    habitType = 0;
    popupInfos.clear();
    eventInfos.clear();
    versionCode = 0;
    serviceActive = 0;
    youtubeLink.clear();
    youtubeImage.clear();
    morePackage.clear();
    moreIcon.clear();
    popupPeriodHours = 0;
    serverTime = 0;
    popupSettingTime = 0;
    isGameExiting = false;
}

void Util::savePopupInfo() {
    auto& settings = engine::Settings::shared();
    float storedSetTime = settings.getFloatForKey("popup_setting_time", -1);
    // The default -1 marks a set time that was never stored. An index already stored is then kept,
    // and nothing is written.
    if (storedSetTime < 0) {
        if (settings.getIntegerForKey("popup_index", -1) >= 0)
            return;
    } else if (settings.getFloatForKey("popup_setting_time", 0) == popupSettingTime) {
        return;
    }
    settings.setIntegerForKey("popup_index", 0);
    // With the last time at 0, the new set is due as soon as serverTime exceeds one period.
    settings.setFloatForKey("interval_popup_time", 0.0f);
    settings.setFloatForKey("popup_setting_time", popupSettingTime);
    settings.flush();
}

bool Util::isTimeToShowPopup() {
    // 32-bit float on purpose: the stored times are floats, and the comparison must match them exactly.
    float lastShown = engine::Settings::shared().getFloatForKey("interval_popup_time", 0);
    float period = static_cast<float>(popupPeriodHours) * 3600000.0f;
    // A 24-hour period is 86400000, so after a last time of 0 a serverTime of exactly 86400000 is
    // not yet due.
    float due = lastShown + period;
    return due < serverTime;
}

void Util::setPopupIndex(int index) {
    auto& settings = engine::Settings::shared();
    bool inRange = index >= 0 && static_cast<std::size_t>(index) < popupInfos.size();
    // With three records, index 3 goes back to 0, so a caller can pass the current index plus one.
    settings.setIntegerForKey("popup_index", inRange ? index : 0);
    settings.setFloatForKey("interval_popup_time", serverTime);
    // Storing the set time makes savePopupInfo return early for the same set, which keeps this
    // index.
    settings.setFloatForKey("popup_setting_time", popupSettingTime);
    settings.flush();
}

int Util::getPopupIndex() {
    return engine::Settings::shared().getIntegerForKey("popup_index", -1);
}

std::string Util::getLanguage() {
    return engine::Settings::shared().getIntegerForKey("is_korean", 1) == 1 ? "korean" : "english";
}

std::string Util::getOS() {
    return "android";
}

bool Util::isWifiConnected() {
    return Host::shared().isWifiConnected();
}

bool Util::isNetWorkConnected() {
    return Host::shared().isNetWorkConnected();
}

int Util::getVersionCode() {
    return Host::shared().getVersionCode();
}

std::string Util::getPackageID() {
    return Host::shared().getPackageID();
}

void Util::move_app(const std::string& storeId) {
    Host::shared().moveAppStore(storeId);
}

void Util::openNativeWebView(const std::string& url) {
    Host::shared().showWebView(url);
}

void Util::moveEventWebView(const std::string& link) {
    Host::shared().moveWebView(link);
}

void Util::updateApp() {
    Host::shared().forceUpdateApp();
    engine::exitProcess(0);
}

std::string Util::getImageName(const std::string& url) {
    return PictureCache::nameForUrl(url);
}
