#pragma once

#include <map>
#include <string>
#include <variant>

namespace engine {

// The persistent typed key/value store: one file in the writable directory, written by an explicit flush.
// A value stored with another type reads as the caller's default. A corrupt or truncated file loads as empty,
// is kept aside as "<file>.bad" and logged; so is a file that cannot be read. Something other than a file in
// its place (a directory, a FIFO) loads as empty and is left alone: flushes fail while it is there. Every
// write is traced (`setting`), every flush too, once the write's outcome is known (`flush`, `ok`). The disk
// work is the FileWriter's, off the frame when the frame loop defers it. A flush that fails is logged and
// tried again (retryIfDue), after 1 s, then twice as long each time up to a minute, until one succeeds.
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

    // Writes the whole store atomically (the text is made now, the file written by the FileWriter); false
    // (and a log line) when it cannot, or, with the writer deferring, when it cannot even be handed over.
    // Never replaces anything but a file: a directory or FIFO in the store's place stays as it is.
    bool flush();
    // Flushes again when a flush failed and its retry is due; the frame loop calls it every frame.
    void retryIfDue(double now);
    // True while the last flush failed and its retry is still to come.
    bool isRetryWanted() const { return retryWanted_; }

    using Value = std::variant<bool, int, float, std::string>;
    const std::map<std::string, Value>& values() const { return values_; }
    // Forgets every value (and a pending retry, with a log line when changes were never saved).
    void clear();

private:
    static constexpr int kFirstRetrySeconds = 1;
    static constexpr int kLastRetrySeconds = 60;

    // The file's text; false, with the reason, when the store must not be written now.
    bool serialize(std::string& text, std::string& refusal) const;
    void writeFailed(bool logIt);
    void writeSucceeded();

    std::map<std::string, Value> values_;
    std::string path_;
    bool retryWanted_ = false;
    double retryAt_ = -1; // set at the first retryIfDue after the failure
    int retryDelaySeconds_ = kFirstRetrySeconds;
};

} // namespace engine
