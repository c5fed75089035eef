/*
 * Fills the shared service addresses from a JSON asset, one known key at a time. A member changes
 * only when its key holds a string, so a value that must win over the asset has to be assigned
 * after load().
 */
#include "app/AppConfig.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/base/Log.hpp"

#include <rapidjson/document.h>

AppConfig& AppConfig::shared() {
    static AppConfig config;
    return config;
}

void AppConfig::load(const std::string& assetFile) {
    std::string text = engine::FileUtils::shared().getStringFromFile(assetFile);
    // An empty file ends here too, before the parser could report it as broken.
    if (text.empty()) {
        engine::log("____ AppConfig, no configuration in %s, using defaults", assetFile.c_str());
        return;
    }
    loadFromJson(text);
}

bool AppConfig::loadFromJson(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        engine::log("____ AppConfig, configuration is not a JSON object, using defaults");
        return false;
    }
    // An absent key is passed over silently and a wrongly typed one is logged; either way `into`
    // keeps its value and the remaining keys are still read.
    auto readString = [&doc](const char* key, std::string& into) {
        auto it = doc.FindMember(key);
        if (it == doc.MemberEnd())
            return;
        if (it->value.IsString())
            into = it->value.GetString();
        else
            engine::log("____ AppConfig, %s is not a string, ignored", key);
    };
    readString("service", serviceBaseUrl);
    readString("report", reportBaseUrl);
    readString("policy_site", policySiteBaseUrl);
    readString("store_address", storeAddress);
    return true;
}
