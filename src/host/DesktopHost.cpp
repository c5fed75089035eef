#include "host/DesktopHost.hpp"

#include "engine/base/Log.hpp"
#include "host/ExternalUrl.hpp"
#include "host/HostTrace.hpp"

#include <cerrno>
#include <charconv>
#include <climits>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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

DesktopHost::DesktopHost(Options options) : options_(std::move(options)), launcher_(launchXdgOpen) {}

void DesktopHost::moveAppStore(const std::string& storeId) {
    traceHostCall("moveAppStoreJNI", &storeId);
    open(storePageUrl(options_.storeAddress, storeId));
}

void DesktopHost::showWebView(const std::string& url) {
    traceHostCall("showWebViewJNI", &url);
    open(url);
}

void DesktopHost::moveWebView(const std::string& link) {
    traceHostCall("moveWebView", &link);
    open(link);
}

void DesktopHost::moveYoutube(const std::string& link) {
    traceHostCall("moveYoutubeJni", &link);
    open(link);
}

void DesktopHost::forceUpdateApp() {
    traceHostCall("forceUpdateAppJNI", nullptr);
    open(storePageUrl(options_.storeAddress, options_.packageId));
}

void DesktopHost::open(const std::string& url) {
    if (!options_.openBrowser || !launcher_)
        return;
    if (!isAllowedExternalUrl(url)) {
        engine::log("DesktopHost: refused to open a non-web address (%zu bytes)", url.size());
        return;
    }
    launcher_(url);
}

bool DesktopHost::applyOption(Options& options, const std::string& name, const std::string& value) {
    if (name == "wifi")
        return parseFlag(value, options.wifi);
    if (name == "network")
        return parseFlag(value, options.network);
    if (name == "versionCode") {
        int code = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), code);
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

bool launchXdgOpen(const std::string& url) {
    // Everything the children need is prepared before fork: after fork only async-signal-safe calls.
    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) {
        engine::log("DesktopHost: cannot open /dev/null for the browser launcher");
        return false;
    }
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};

    pid_t child = ::fork();
    if (child < 0) {
        ::close(devNull);
        engine::log("DesktopHost: cannot start the browser launcher");
        return false;
    }
    if (child == 0) {
        // The first child only starts the launcher and leaves, so the launcher is adopted by init.
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 1 : 0);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        ::execvp(argv[0], argv);
        ::_exit(127);
    }
    ::close(devNull);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    bool started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!started)
        engine::log("DesktopHost: cannot start the browser launcher");
    return started;
}
