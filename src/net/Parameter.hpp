#pragma once

#include <map>
#include <string>

// The form-style body of one request to the service: pairs sorted by key (byte-wise), written as
// "key=value&" and always ended by the language pair "language=korean|english". In a value only the bytes
// that would break the form are percent-encoded ("&", "=", "%", "+" and control bytes, as "%26" and so on),
// so a value from the service (an event name, a package) can never add or change a field; any other value
// is written verbatim, spaces and UTF-8 text included.
class Parameter {
public:
    // Stores the value as "%d". A key already present keeps its first value.
    void putData(const std::string& key, int value);
    // Stores the value unchanged. A key already present keeps its first value.
    void putData(const std::string& key, const std::string& value);
    void putData(const std::string& key, const char* value) { putData(key, std::string(value ? value : "")); }

    // The body; the language word comes from "is_korean" (1 = "korean", anything else or missing =
    // "english"). Logged once per call.
    std::string makeParameters() const;

private:
    std::map<std::string, std::string> pairs_;
};
