/*
 * Gathers request fields in a key-sorted map and joins them into one body; integers become text
 * and take the string overload.
 */
#include "net/Parameter.hpp"

#include "engine/assets/Settings.hpp"
#include "engine/base/Log.hpp"

void Parameter::putData(const std::string& key, int value) {
    putData(key, std::to_string(value));
}

void Parameter::putData(const std::string& key, const std::string& value) {
    pairs_.emplace(key, value);
}

std::string Parameter::makeParameters() const {
    const bool korean = engine::Settings::shared().getIntegerForKey("is_korean", 0) == 1;
    std::string body;
    for (const auto& [key, value] : pairs_) {
        body += key;
        body += '=';
        body += value;
        body += '&';
    }
    // Each pair above already ends in '&', so this one needs no separator.
    body += "language=";
    body += korean ? "korean" : "english";
    engine::log("____ %s, Make Parametar :: %s", "makeParameters", body.c_str());
    return body;
}
