#include "host/Host.hpp"

#include "host/DesktopHost.hpp"

namespace {

std::unique_ptr<Host>& currentHost() {
    static std::unique_ptr<Host> host;
    return host;
}

std::function<void()>& resumeCallback() {
    static std::function<void()> callback;
    return callback;
}

} // namespace

Host& Host::shared() {
    auto& host = currentHost();
    if (!host)
        host = std::make_unique<DesktopHost>();
    return *host;
}

void Host::install(std::unique_ptr<Host> host) {
    currentHost() = std::move(host);
}

void Host::setResumeCallback(std::function<void()> callback) {
    resumeCallback() = std::move(callback);
}

void Host::deliverResumeCallback() {
    // A copy, so a callback that replaces itself (a new main scene registering) does not destroy the
    // function while it runs.
    std::function<void()> callback = resumeCallback();
    if (callback)
        callback();
}
