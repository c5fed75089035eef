#pragma once

#include <string>

namespace engine {

// The page's configuration (Module.habitConfig, set by the page from its defaults and its address's query):
// the service address, trace, language, host answers. Values are strings; a missing key gives `fallback`.
std::string pageSetting(const std::string& key, const std::string& fallback = "");
// The page's own origin ("http://127.0.0.1:8080"): the service is asked there.
std::string pageOrigin();
// The browser's language as an ISO 639-1 code ("ko", "en").
std::string browserLanguage();
// True once the page's audio output runs: browsers keep it suspended until the first touch, click or key
// (the page then resumes it).
bool audioOutputUnlocked();
// The page's language (its lang attribute, title and hints): "ko" or "en".
void setPageLanguage(const std::string& code);

} // namespace engine
