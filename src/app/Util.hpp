#pragma once

#include "app/EventInfo.hpp"
#include "app/PopupInfo.hpp"

#include <string>
#include <vector>

class GameScene;
class ToastBox;

// The one process-wide state object: the game selection, the sound switch, the start-up data, the
// cross-promotion bookkeeping, the running game scene and open message box, and the host calls.
class Util {
public:
    // The instance, created on first use and never destroyed.
    static Util* shared();
    static Util* s_player;

    // Sets every member to its initial value; isBackSound comes from the stored "isBackSound" (default true).
    void init();

    std::string backgroundImage;
    std::string titleSound;
    bool isGamePaused = false;
    bool isBackSound = true;
    int gameKind = 0;
    int gameId = 0;
    GameScene* currentGameScene = nullptr; // not owning
    ToastBox* openMessageBox = nullptr;    // not owning
    int habitType = 0;
    std::vector<PopupInfo> popupInfos;
    std::vector<EventInfo> eventInfos;
    int versionCode = 0;
    int serviceActive = 0;
    std::string youtubeLink;
    std::string youtubeImage;
    std::string morePackage;
    std::string moreIcon;
    int popupPeriodHours = 0;
    float serverTime = 0;
    float popupSettingTime = 0;
    bool isGameExiting = false;

    // Cross-promotion bookkeeping: keeps the stored position unless the service's popup set changed.
    void savePopupInfo();
    // True once the popup period has passed since the last popup (sum taken in 32-bit float).
    bool isTimeToShowPopup();
    // Stores the next record index (0 when out of range), the service time and the popup set, then flushes.
    void setPopupIndex(int index);
    int getPopupIndex();

    // "korean" when "is_korean" (default 1) holds 1, otherwise "english".
    std::string getLanguage();
    std::string getOS();

    // Host activity calls.
    bool isWifiConnected();
    bool isNetWorkConnected();
    int getVersionCode();
    std::string getPackageID();
    void move_app(const std::string& storeId);
    void openNativeWebView(const std::string& url);
    void moveEventWebView(const std::string& link);
    // Opens the store for the forced update, then ends the process with status 0 (also when the call failed).
    void updateApp();

    // The cache file name of a picture URL: from after the last "/" before the first ".png" to the end.
    // "" when there is none, or when the name is not safe as a single file name in the cache directory.
    // The rule lives with the picture cache (PictureCache::nameForUrl).
    static std::string getImageName(const std::string& url);

private:
    Util();
};
