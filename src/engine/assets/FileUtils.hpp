#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// The largest asset or cached picture the game reads (its own files are below 1 MB).
constexpr std::size_t kMaxAssetFileBytes = 32 * 1024 * 1024;

// Files of the app: read-only assets found through a search path, and one writable directory.
class FileUtils {
public:
    static FileUtils& shared();

    // The asset root is searched first, then the extra search paths in order.
    void setAssetRoot(const std::string& dir);
    const std::string& getAssetRoot() const { return assetRoot_; }
    void addSearchPath(const std::string& dir);
    // The path of an asset (or an absolute path when `file` is absolute and exists); "" when not found.
    std::string fullPathForFilename(const std::string& file) const;
    bool isFileExist(const std::string& file) const;
    // The whole file; empty (and a log line) when it is not a regular file, cannot be read or holds more than
    // `maxBytes`.
    std::vector<char> getDataFromFile(const std::string& file,
                                      std::size_t maxBytes = kMaxAssetFileBytes) const;
    std::string getStringFromFile(const std::string& file, std::size_t maxBytes = kMaxAssetFileBytes) const;

    // The writable directory (settings file, picture cache); always absolute (a relative one is taken from
    // the current directory) and ends with "/". Created when missing.
    void setWritablePath(const std::string& dir);
    const std::string& getWritablePath() const { return writablePath_; }

private:
    std::string assetRoot_;
    std::vector<std::string> searchPaths_;
    std::string writablePath_;
};

// Writes `bytes` to `path` so that a crash at any moment leaves either the old file or the complete new one:
// temporary file in the same directory (".partial.<pid>.tmp.XXXXXX", whatever the length of the file's
// name), fsync, rename, directory fsync. False on failure, with a log line, or with the line's text in
// `failure` when one is given (a thread that must not log).
bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string* failure = nullptr);

// Called with the path after each writeFileAtomically that succeeded: storage that is not a plain disk (the
// browser's) persists the new file from here. None by default. Called on the thread that wrote (the file
// writer's, where it has one; the browser's build has none).
void setAtomicWriteHook(std::function<void(const std::string& path)> hook);

// Deletes the temporary files that writes interrupted by a crash left in `dir`; nothing reads them, so
// without this they would pile up. Only those no live writer can own: made by a process that is gone, or
// older than any write takes (a quarter of an hour). Another instance of the game on the same folder keeps
// its half-written files. Returns how many were removed.
int removeStaleTemporaryFiles(const std::string& dir);
// The rule behind it: true when `name` is a temporary file's name (".partial.<pid>.tmp.XXXXXX", or
// ".partial.tmp.XXXXXX" and "<name>.tmp.XXXXXX" from earlier versions, which do not say their writer) that
// is `ageSeconds` old and can belong to no running writer.
bool isTemporaryFileStale(const std::string& name, long ageSeconds);

// Told by the texture's decoder of a file whose bytes passed the picture guard but did not decode (a
// truncated picture, say), with its path as it was loaded; the picture cache removes such a file so it is
// fetched again. None by default.
void setUndecodableFileHook(std::function<void(const std::string& path)> hook);
void reportUndecodableFile(const std::string& path);

// The device language as an ISO 639-1 code ("ko", "en", ...), from the command line or LANG.
std::string deviceLanguage();
void setDeviceLanguage(const std::string& code);

} // namespace engine
