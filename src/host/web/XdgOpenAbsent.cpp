// The browser has no processes to start: the web build links this in place of host/XdgOpen.cpp. The web
// host opens pages through its browser launcher (a new tab), so these are never asked to open anything.
#include "host/XdgOpen.hpp"

#include "engine/base/Log.hpp"

XdgOpen::~XdgOpen() = default;

bool XdgOpen::start(const std::string&, const std::string& what) {
    engine::log("XdgOpen: no opener in the browser for %s", what.c_str());
    return false;
}

int XdgOpen::poll() {
    return 0;
}

bool XdgOpen::runningFor(const std::string&) const {
    return false;
}
