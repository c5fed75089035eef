#include "net/Parameter.hpp"

#include "engine/assets/Settings.hpp"
#include "engine/base/Log.hpp"

namespace {

// The bytes that would change the form's meaning as a form parser reads it: the separators, the escape
// character, the byte read as a space, and control bytes. Every other byte (spaces and UTF-8 text included)
// is sent as it is, so a value without these bytes reads on the wire exactly as before.
bool breaksTheForm(unsigned char c) {
    return c == '&' || c == '=' || c == '%' || c == '+' || c < 0x20 || c == 0x7f;
}

void appendFormValue(std::string& body, const std::string& value) {
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : value) {
        if (breaksTheForm(c)) {
            body += '%';
            body += kHex[c >> 4];
            body += kHex[c & 0x0f];
        } else {
            body += static_cast<char>(c);
        }
    }
}

} // namespace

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
        appendFormValue(body, value);
        body += '&';
    }
    body += "language=";
    body += korean ? "korean" : "english";
    engine::log("____ %s, Make Parametar :: %s", "makeParameters", body.c_str());
    return body;
}
