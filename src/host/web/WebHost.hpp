#pragma once

#include "host/DesktopHost.hpp"

// The host of the browser build: the desktop host's calls, traces and allow-list (isAllowedExternalUrl), with
// pages opened in a new tab of the browser instead of by xdg-open. Version code and package id come from its
// options (the page's configuration); the network answers are asked of the page each time: its configured
// "wifi" / "network" value when it has one, else whether the browser is online (navigator.onLine).
class WebHost : public DesktopHost {
public:
    explicit WebHost(Options options);

    bool isWifiConnected() override;
    bool isNetWorkConnected() override;
};
