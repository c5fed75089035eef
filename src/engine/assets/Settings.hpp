#pragma once

#include <map>
#include <string>
#include <variant>

namespace engine {

// The persistent typed key/value store: one file in the writable directory, written by an explicit flush.
// A value stored with another type reads as the caller's default. A corrupt or truncated file loads as empty,
// is kept aside as "<file>.bad" and logged; so is a file that cannot be read. Something other than a file in
// its place (a directory, a FIFO) loads as empty and is left alone: flushes fail while it is there. Every
// write is traced (`setting`), every flush too, after the write, with its outcome (`flush`, `ok`).
class Settings {
public:
    static Settings& shared();

    // Loads the store from this file (replacing what is in memory).
    void load(const std::string& path);
    const std::string& getPath() const { return path_; }

    bool getBoolForKey(const std::string& key, bool defaultValue = false) const;
    int getIntegerForKey(const std::string& key, int defaultValue = 0) const;
    float getFloatForKey(const std::string& key, float defaultValue = 0) const;
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = "") const;
    bool hasKey(const std::string& key) const;

    void setBoolForKey(const std::string& key, bool value);
    void setIntegerForKey(const std::string& key, int value);
    void setFloatForKey(const std::string& key, float value);
    void setStringForKey(const std::string& key, const std::string& value);
    void deleteValueForKey(const std::string& key);

    // Writes the whole store atomically; false (and a log line) when it cannot. Never replaces anything but a
    // file: a directory or FIFO in the store's place stays as it is.
    bool flush();

    using Value = std::variant<bool, int, float, std::string>;
    const std::map<std::string, Value>& values() const { return values_; }
    void clear() { values_.clear(); }

private:
    bool write() const;

    std::map<std::string, Value> values_;
    std::string path_;
};

} // namespace engine
