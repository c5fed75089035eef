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
// temporary file in the same directory (".partial.tmp.XXXXXX", whatever the length of the file's name),
// fsync, rename, directory fsync. False (and a log line) on failure.
bool writeFileAtomically(const std::string& path, const std::string& bytes);

// Called with the path after each writeFileAtomically that succeeded: storage that is not a plain disk (the
// browser's) persists the new file from here. None by default.
void setAtomicWriteHook(std::function<void(const std::string& path)> hook);

// Deletes the temporary files that writes interrupted by a crash left in `dir` (".partial.tmp.XXXXXX", or
// "<name>.tmp.XXXXXX" from earlier versions); nothing reads them, so without this they would pile up. Returns
// how many were removed.
int removeStaleTemporaryFiles(const std::string& dir);

// The device language as an ISO 639-1 code ("ko", "en", ...), from the command line or LANG.
std::string deviceLanguage();
void setDeviceLanguage(const std::string& code);

} // namespace engine
