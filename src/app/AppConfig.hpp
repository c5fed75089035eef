#pragma once

#include <string>

// Where the outside world is: the start-up and report service, the policy pages and the store.
// Loaded from the asset "config/service.json"; the command line may override the service and policy site.
class AppConfig {
public:
    static AppConfig& shared();

    // Reads the asset file; missing keys keep their defaults, a broken file is logged and ignored.
    void load(const std::string& assetFile = "config/service.json");
    // Reads the same keys from JSON text; false (and a log line) when the text is not a JSON object.
    bool loadFromJson(const std::string& text);

    // Base address of the start-up request ("" = the embedded sample service).
    std::string serviceBaseUrl;
    // Base address of the show/click reports ("" = the same as the service).
    std::string reportBaseUrl;
    // Base address of the terms-of-service and privacy-policy pages.
    std::string policySiteBaseUrl = "https://policy.habitgame.example";
    // Prefix of a store page; the store id is appended.
    std::string storeAddress = "https://play.google.com/store/apps/details?id=";

    // The report address in use: reportBaseUrl, else serviceBaseUrl.
    std::string effectiveReportBaseUrl() const {
        return reportBaseUrl.empty() ? serviceBaseUrl : reportBaseUrl;
    }
};
