#pragma once

#include <functional>
#include <memory>
#include <string>

// The host activity's operations: store pages, web views, connectivity, version code and package id.
// On Android they cross to Java through JNI; on the desktop a host of ours answers them.
class Host {
public:
    virtual ~Host() = default;

    virtual bool isWifiConnected() = 0;
    virtual bool isNetWorkConnected() = 0;
    virtual int getVersionCode() = 0;
    virtual std::string getPackageID() = 0;
    // Opens the store page of a store id.
    virtual void moveAppStore(const std::string& storeId) = 0;
    // Shows a page in a web view over the game.
    virtual void showWebView(const std::string& url) = 0;
    // Opens an event's page; the host calls the resume callback when the app is back.
    virtual void moveWebView(const std::string& link) = 0;
    // Opens the video channel.
    virtual void moveYoutube(const std::string& link) = 0;
    // Opens the store for the forced update (the caller then ends the process).
    virtual void forceUpdateApp() = 0;
    // False when the host activity cannot be reached (no store page, no web view).
    virtual bool isReachable() { return true; }
    // True when a page this host opens (store page, web view, event page, video channel) takes the app out
    // of the foreground and the app's foreground hook comes back when the user returns, so a caller may pause
    // the game loop before the call and count on that return to resume it. A phone's activity works so; a
    // host that opens pages beside the game's window (the desktop) gives no such return and says false.
    virtual bool returnsThroughForeground() { return true; }

    // The one host in use; a desktop host until another is installed.
    static Host& shared();
    static void install(std::unique_ptr<Host> host);

    // The native resume callback: the host calls it when the activity is in the foreground again.
    static void setResumeCallback(std::function<void()> callback);
    static void deliverResumeCallback();
};
