#include "engine/assets/FileUtils.hpp"

#include "engine/assets/FileWriter.hpp"

#include "engine/base/Log.hpp"
#include "engine/base/RegularFile.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

bool isAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

std::string joinPath(const std::string& dir, const std::string& file) {
    if (dir.empty())
        return file;
    if (dir.back() == '/')
        return dir + file;
    return dir + "/" + file;
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// True when one "/"-separated segment of `path` is "..": such a name could leave the asset roots.
bool hasParentSegment(const std::string& path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

// mkdir -p; true when the directory exists afterwards.
bool makeDirectories(const std::string& dir) {
    if (dir.empty())
        return false;
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        partial = dir.substr(0, pos);
        if (partial.empty())
            continue;
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
            log("FileUtils: cannot create directory %s: %s", partial.c_str(), std::strerror(errno));
            return false;
        }
    }
    struct stat info {};
    return ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string defaultWritableDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return joinPath(xdg, "habitgame/");
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return joinPath(home, ".local/share/habitgame/");
    return "/tmp/habitgame/";
}

std::string& deviceLanguageOverride() {
    static std::string code;
    return code;
}

// "ko_KR.UTF-8" -> "ko"; "" when the text names no language ("C", "POSIX", empty).
std::string languageOfLocale(const char* locale) {
    if (!locale)
        return "";
    std::string code;
    for (const char* c = locale; *c && *c != '_' && *c != '.' && *c != '@' && *c != '-'; ++c) {
        if (!std::isalpha(static_cast<unsigned char>(*c)))
            return "";
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    if (code.size() < 2 || code.size() > 3)
        return "";
    return code;
}

} // namespace

FileUtils& FileUtils::shared() {
    static FileUtils instance = [] {
        FileUtils utils;
        utils.writablePath_ = defaultWritableDir();
        return utils;
    }();
    return instance;
}

void FileUtils::setAssetRoot(const std::string& dir) {
    assetRoot_ = dir;
}

void FileUtils::addSearchPath(const std::string& dir) {
    if (dir.empty())
        return;
    for (const auto& existing : searchPaths_)
        if (existing == dir)
            return;
    searchPaths_.push_back(dir);
}

std::string FileUtils::fullPathForFilename(const std::string& file) const {
    if (file.empty())
        return "";
    if (isAbsolute(file)) {
        // A file of the writable directory that the file writer is about to write or remove reads as it
        // will be.
        switch (FileWriter::shared().pending(file)) {
        case FileWriter::Pending::kBytes:
            return file;
        case FileWriter::Pending::kRemoved:
            return "";
        case FileWriter::Pending::kNone:
            break;
        }
        return isRegularFile(file) ? file : "";
    }
    if (hasParentSegment(file)) {
        log("FileUtils: refusing file name with '..': %s", file.c_str());
        return "";
    }
    std::string candidate = joinPath(assetRoot_, file);
    if (isRegularFile(candidate))
        return candidate;
    for (const auto& dir : searchPaths_) {
        candidate = joinPath(isAbsolute(dir) ? dir : joinPath(assetRoot_, dir), file);
        if (isRegularFile(candidate))
            return candidate;
    }
    return "";
}

bool FileUtils::isFileExist(const std::string& file) const {
    return !fullPathForFilename(file).empty();
}

std::vector<char> FileUtils::getDataFromFile(const std::string& file, std::size_t maxBytes) const {
    const std::string path = fullPathForFilename(file);
    if (path.empty())
        return {};
    std::shared_ptr<const std::string> coming;
    if (FileWriter::shared().pending(path, &coming) == FileWriter::Pending::kBytes && coming) {
        if (coming->size() > maxBytes) {
            log("FileUtils: %s holds more than %zu bytes", path.c_str(), maxBytes);
            return {};
        }
        return std::vector<char>(coming->begin(), coming->end());
    }
    FileRead read = readRegularFile(path, maxBytes);
    if (!read.ok()) {
        log("FileUtils: %s %s", path.c_str(), read.reason().c_str());
        return {};
    }
    return std::move(read.bytes);
}

std::string FileUtils::getStringFromFile(const std::string& file, std::size_t maxBytes) const {
    const std::vector<char> data = getDataFromFile(file, maxBytes);
    return std::string(data.begin(), data.end());
}

void FileUtils::setWritablePath(const std::string& dir) {
    if (dir.empty()) {
        log("FileUtils: empty writable directory ignored");
        return;
    }
    // Made absolute: a relative path would be looked up among the assets, so the files written there (the
    // picture cache) would never be found again.
    std::error_code error;
    std::string path = isAbsolute(dir) ? dir : std::filesystem::absolute(dir, error).string();
    if (error)
        path = dir;
    if (path.back() != '/')
        path += '/';
    makeDirectories(path.substr(0, path.size() - 1));
    writablePath_ = path;
}

namespace {
// writeFileAtomically's temporary files are ".partial.<pid>.tmp." and six characters from mkstemp, where
// <pid> is the writing process. The leading dot keeps them out of sight and out of the picture cache's names,
// which never start with one; the process id tells a later start whose file it is.
constexpr const char* kTemporaryPrefix = ".partial.";
constexpr const char* kTemporaryMark = ".tmp.";
// No write takes anywhere near this long, so a temporary file this old belongs to no writer that is still
// at work, whoever made it (a process id may also have been reused since).
constexpr long kStaleTemporarySeconds = 15 * 60;

// The name pattern of temporary files: "<name>.tmp." and six characters from mkstemp (today's name is
// ".partial.<pid>.tmp.XXXXXX"; earlier versions wrote ".partial.tmp.XXXXXX" or put the target's name first).
bool isTemporaryName(const std::string& name) {
    const std::size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string::npos || mark == 0 || name.size() - mark != 11)
        return false;
    return std::all_of(name.begin() + static_cast<long>(mark) + 5, name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The process that made a temporary file, from its name; 0 when the name does not say (earlier versions).
long temporaryFileOwner(const std::string& name) {
    const std::size_t prefix = std::strlen(kTemporaryPrefix);
    const std::size_t mark = name.rfind(kTemporaryMark);
    if (name.compare(0, prefix, kTemporaryPrefix) != 0 || mark == std::string::npos || mark <= prefix ||
        mark - prefix > 10)
        return 0;
    long pid = 0;
    for (std::size_t i = prefix; i < mark; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

bool processIsGone(long pid) {
#ifdef __EMSCRIPTEN__
    (void)pid;
    return false; // one page, one process: nothing to ask
#else
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}
} // namespace

bool isTemporaryFileStale(const std::string& name, long ageSeconds) {
    if (!isTemporaryName(name))
        return false;
    if (ageSeconds >= kStaleTemporarySeconds)
        return true;
    const long owner = temporaryFileOwner(name);
    return owner > 0 && processIsGone(owner);
}

int removeStaleTemporaryFiles(const std::string& dir) {
    std::error_code error;
    int removed = 0;
    int kept = 0;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(error) || !isTemporaryName(name))
            continue;
        const auto modified = entry.last_write_time(error);
        if (error)
            continue;
        const long age =
            static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(now - modified).count());
        if (isTemporaryFileStale(name, age) && std::filesystem::remove(entry.path(), error))
            ++removed;
        else
            ++kept;
    }
    if (removed > 0)
        log("FileUtils: removed %d temporary file(s) left by an interrupted write in %s", removed,
            dir.c_str());
    if (kept > 0)
        log("FileUtils: kept %d temporary file(s) in %s that a running writer may still own", kept,
            dir.c_str());
    return removed;
}

namespace {
std::function<void(const std::string&)>& atomicWriteHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}
} // namespace

void setAtomicWriteHook(std::function<void(const std::string& path)> hook) {
    atomicWriteHook() = std::move(hook);
}

bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string* failure) {
    // Off the main thread (the file writer) the log is not ours to write: the reason goes to the caller.
    auto report = [&](const std::string& text) {
        if (failure)
            *failure = text;
        else
            log("%s", text.c_str());
        return false;
    };
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    // A fixed short name beside the file, not one made from it: any name the file system takes as the file's
    // must be writable, and the file's own name plus a suffix may be too long for it.
    std::string temp = (dir == "/" ? std::string() : dir) + "/" + kTemporaryPrefix +
                       std::to_string(static_cast<long>(::getpid())) + kTemporaryMark + "XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return report("writeFileAtomically: cannot create a temporary file beside " + path + ": " +
                      std::strerror(errno));
    auto fail = [&](const char* what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return report(std::string("writeFileAtomically: ") + what + " failed for " + path + ": " +
                      std::strerror(error));
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail("write");
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        return fail("fsync");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return report("writeFileAtomically: close failed for " + path + ": " + std::strerror(error));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return report("writeFileAtomically: rename failed for " + path + ": " + std::strerror(error));
    }
    // The rename is only durable once the directory entry is on disk too.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    if (atomicWriteHook())
        atomicWriteHook()(path);
    return true;
}

namespace {
std::function<void(const std::string&)>& undecodableFileHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}
} // namespace

void setUndecodableFileHook(std::function<void(const std::string& path)> hook) {
    undecodableFileHook() = std::move(hook);
}

void reportUndecodableFile(const std::string& path) {
    if (undecodableFileHook())
        undecodableFileHook()(path);
}

std::string deviceLanguage() {
    if (!deviceLanguageOverride().empty())
        return deviceLanguageOverride();
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        // The first variable that is set decides, as the C library does.
        const std::string code = languageOfLocale(value);
        return code.empty() ? "en" : code;
    }
    return "en";
}

void setDeviceLanguage(const std::string& code) {
    const std::string normalized = languageOfLocale(code.c_str());
    if (!code.empty() && normalized.empty())
        log("setDeviceLanguage: '%s' is not a language code, using the environment", code.c_str());
    deviceLanguageOverride() = normalized;
}

} // namespace engine
