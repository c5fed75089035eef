#pragma once

#include "host/Host.hpp"
#include "host/XdgOpen.hpp"

#include <functional>
#include <string>

// The host on the desktop: answers the queries from its options and traces every action (`host` events).
// In window mode (openBrowser) it opens web pages, event pages, the video link and store pages in the user's
// browser, but only addresses that pass isAllowedExternalUrl; a page that did not open is logged.
// The pages open beside the game's window: the game is not sent to the background by the host, so it gives
// no foreground return of its own (the window's focus changes are the background and foreground hooks).
// After an event page (moveWebView) in window mode it calls the resume callback, as a phone's host does when
// its activity resumes: when the window has its focus back after losing it, or, when the focus never left,
// as soon as the page's opener has ended (also when no page could be opened, so the game goes on).
class DesktopHost : public Host {
public:
    struct Options {
        bool wifi = true;
        bool network = true;
        int versionCode = 1;
        std::string packageId = "com.habitgame.brushteeth";
        bool openBrowser = false;
        // A store id is appended to this (percent-encoded) to form its store page.
        std::string storeAddress = "https://play.google.com/store/apps/details?id=";
    };

    // Opens one address that passed the allow-list in place of xdg-open (tests record the addresses).
    using BrowserLauncher = std::function<void(const std::string& url)>;

    DesktopHost();
    explicit DesktopHost(Options options);

    bool isWifiConnected() override { return options_.wifi; }
    bool isNetWorkConnected() override { return options_.network; }
    int getVersionCode() override { return options_.versionCode; }
    std::string getPackageID() override { return options_.packageId; }
    void moveAppStore(const std::string& storeId) override;
    void showWebView(const std::string& url) override;
    void moveWebView(const std::string& link) override;
    void moveYoutube(const std::string& link) override;
    // Opens the store page of the own package id.
    void forceUpdateApp() override;
    // False: the game keeps running while a page is open beside it.
    bool returnsThroughForeground() override { return false; }

    // Once a frame: reaps the browser openers that have ended and logs those that failed; then delivers the
    // resume callback of an event page that is over.
    void pollPages();
    // The game window's keyboard focus changed (window mode).
    void windowFocusChanged(bool focused);

    const Options& options() const { return options_; }
    // Replaces xdg-open (tests record the addresses instead of opening them).
    void setBrowserLauncher(BrowserLauncher launcher) { launcher_ = std::move(launcher); }

    // Sets one option from its command-line form ("wifi" = 0|1, "network" = 0|1, "versionCode" = N,
    // "packageId" = ID). False (options unchanged) for an unknown name or a bad value.
    static bool applyOption(Options& options, const std::string& name, const std::string& value);

private:
    // Opens `url` for the host call `call` when the browser is enabled and the address is allowed; logs a
    // refused one.
    void open(const char* call, const std::string& url);

    Options options_;
    BrowserLauncher launcher_;
    XdgOpen opener_;
    // An event page was opened and the game has not been resumed from it yet.
    bool awaitingReturn_ = false;
    // The window lost its focus after that page was opened.
    bool focusLeft_ = false;
    // It has had the focus back since: the page is over.
    bool focusReturned_ = false;
};
