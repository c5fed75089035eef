/*
 * Each action is traced first and then passed to `open`, which decides whether a browser starts,
 * so the trace is the same with the browser off. Only `moveWebView` also begins a wait, which
 * `windowFocusChanged` and the per-frame `pollPages` bring to its end.
 */
#include "host/DesktopHost.hpp"

#include "engine/base/Log.hpp"
#include "host/ExternalUrl.hpp"
#include "host/HostTrace.hpp"

#include <charconv>

namespace {

// Leaves `out` untouched for any other spelling, including "TRUE".
bool parseFlag(const std::string& value, bool& out) {
    if (value == "0" || value == "false") {
        out = false;
        return true;
    }
    if (value == "1" || value == "true") {
        out = true;
        return true;
    }
    return false;
}

} // namespace

DesktopHost::DesktopHost() : DesktopHost(Options{}) {}

DesktopHost::DesktopHost(Options options) : options_(std::move(options)) {}

void DesktopHost::moveAppStore(const std::string& storeId) {
    traceHostCall("moveAppStoreJNI", &storeId);
    open("moveAppStoreJNI", storePageUrl(options_.storeAddress, storeId));
}

void DesktopHost::showWebView(const std::string& url) {
    traceHostCall("showWebViewJNI", &url);
    open("showWebViewJNI", url);
}

void DesktopHost::moveWebView(const std::string& link) {
    traceHostCall("moveWebView", &link);
    open("moveWebView", link);
    // Set even if the address was refused: with no opener running, the next poll resumes the game.
    // A second page restarts the wait with clean focus flags.
    if (options_.openBrowser) {
        awaitingReturn_ = true;
        focusLeft_ = false;
        focusReturned_ = false;
    }
}

// A focus gain counts only after a loss, so a repeated "focused" event cannot end the wait.
void DesktopHost::windowFocusChanged(bool focused) {
    if (!awaitingReturn_)
        return;
    if (!focused)
        focusLeft_ = true;
    else if (focusLeft_)
        focusReturned_ = true;
}

void DesktopHost::pollPages() {
    opener_.poll();
    // Polling comes first, so an opener that has just ended is seen in this same frame. The name
    // asked for below must match the one `moveWebView` gives to `open`.
    if (!awaitingReturn_)
        return;
    // With the focus away the child is on the page: the game resumes when the window has it back.
    const bool over = focusLeft_ ? focusReturned_ : !opener_.runningFor("moveWebView");
    if (!over)
        return;
    // Cleared before the callback, so that a page opened from within it keeps its own wait.
    awaitingReturn_ = false;
    Host::deliverResumeCallback();
}

void DesktopHost::moveYoutube(const std::string& link) {
    traceHostCall("moveYoutubeJni", &link);
    open("moveYoutubeJni", link);
}

void DesktopHost::forceUpdateApp() {
    traceHostCall("forceUpdateAppJNI", nullptr);
    open("forceUpdateAppJNI", storePageUrl(options_.storeAddress, options_.packageId));
}

void DesktopHost::open(const char* call, const std::string& url) {
    if (!options_.openBrowser)
        return;
    // The check precedes the launcher choice, so a replacement launcher gets only allowed
    // addresses too. The log gives the length, not the address.
    if (!isAllowedExternalUrl(url)) {
        engine::log("DesktopHost: refused to open a non-web address (%zu bytes)", url.size());
        return;
    }
    if (launcher_)
        launcher_(url);
    else
        opener_.start(url, call);
}

bool DesktopHost::applyOption(Options& options, const std::string& name, const std::string& value) {
    if (name == "wifi")
        return parseFlag(value, options.wifi);
    if (name == "network")
        return parseFlag(value, options.network);
    if (name == "versionCode") {
        int code = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), code);
        // The whole text must be a number that fits an int: "12x", "+5" and an empty value are
        // refused, while "-3" passes. Parsing into a local keeps the option unchanged on failure.
        if (error != std::errc() || end != value.data() + value.size() || value.empty())
            return false;
        options.versionCode = code;
        return true;
    }
    if (name == "packageId") {
        options.packageId = value;
        return true;
    }
    return false;
}
