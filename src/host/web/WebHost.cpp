#include "host/web/WebHost.hpp"

#include <emscripten/emscripten.h>

// A new tab with no way back to the game's page (noopener); the address has passed the allow-list.
EM_JS(void, habit_open_tab, (const char* url), { window.open(UTF8ToString(url), "_blank", "noopener"); });

// The page's configured answer for `name` ("1"/"true" or "0"/"false"), else navigator.onLine.
EM_JS(int, habit_network_state, (const char* name), {
    var config = Module.habitConfig || {};
    var value = config[UTF8ToString(name)];
    if (value != null && value != "")
        return (value == true || value == "1" || value == "true") ? 1 : 0;
    return navigator.onLine ? 1 : 0;
});

WebHost::WebHost(Options options)
    : DesktopHost([&options] {
          options.openBrowser = true;
          return options;
      }()) {
    setBrowserLauncher([](const std::string& url) { habit_open_tab(url.c_str()); });
}

bool WebHost::isWifiConnected() {
    return habit_network_state("wifi") != 0;
}

bool WebHost::isNetWorkConnected() {
    return habit_network_state("network") != 0;
}
