#include "app/PictureCache.hpp"

#include "app/PictureCacheIndex.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/assets/FileWriter.hpp"
#include "engine/assets/PictureGuard.hpp"
#include "engine/base/Log.hpp"

#include <memory>

namespace {

// A name is used as one file directly inside the cache directory, so it must not be able to leave it,
// hide itself, look like an option, or be rejected by the file system.
bool isSafeFileName(const std::string& name) {
    if (name.empty() || name.size() > 255)
        return false;
    if (name == "." || name == ".." || name[0] == '.' || name[0] == '-')
        return false;
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

} // namespace

std::string PictureCache::nameForUrl(const std::string& url) {
    std::size_t png = url.find(".png");
    if (png == std::string::npos)
        return "";
    std::size_t slash = url.rfind('/', png);
    if (slash == std::string::npos)
        return "";
    std::string name = url.substr(slash + 1);
    return isSafeFileName(name) ? name : "";
}

std::string PictureCache::pathOf(const std::string& name) {
    // A name the rule gives is exactly what it gives for a URL that ends in "/" and the name.
    if (name.empty() || nameForUrl("/" + name) != name)
        return "";
    return engine::FileUtils::shared().getWritablePath() + name;
}

namespace {
// A cached picture whose decoding fails is removed, so the next exchange fetches it again.
void watchDecodeFailures() {
    static const bool installed = [] {
        engine::setUndecodableFileHook([](const std::string& path) {
            const std::string& dir = engine::FileUtils::shared().getWritablePath();
            if (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0)
                PictureCacheIndex::noteUndecodable(path.substr(dir.size()));
        });
        return true;
    }();
    (void)installed;
}
} // namespace

bool PictureCache::has(const std::string& name) {
    return load(name).accepted();
}

engine::PictureFile PictureCache::load(const std::string& name) {
    watchDecodeFailures();
    const std::string path = pathOf(name);
    if (path.empty()) {
        engine::PictureFile none;
        none.check.refusal = "not a picture name";
        return none;
    }
    return engine::PictureFile::read(path);
}

bool PictureCache::store(const std::string& name, const std::vector<char>& bytes) {
    const std::string path = pathOf(name);
    if (path.empty()) {
        engine::log("____ %s, IMAGE NAME REFUSED :: %s", "PictureCache", name.c_str());
        return false;
    }
    const engine::PictureCheck check = engine::checkPicture(bytes.data(), bytes.size());
    if (!check.accepted) {
        engine::log("____ %s, PICTURE REFUSED :: %s, %s", "PictureCache", name.c_str(),
                    check.refusal.c_str());
        PictureCacheIndex::noteRefused(name);
        return false;
    }
    if (!PictureCacheIndex::mayStore(name, static_cast<long long>(bytes.size())))
        return false;
    // Written by the file writer; until it is on disk the file reads as it will be. Its outcome is known here
    // when the writer does not defer; otherwise a write that fails is logged then, and the picture, absent,
    // is fetched again by the next exchange.
    auto outcome = std::make_shared<int>(-1);
    engine::FileWriter::shared().write(path, std::string(bytes.begin(), bytes.end()),
                                       [outcome](bool ok) { *outcome = ok ? 1 : 0; });
    if (*outcome == 0)
        return false;
    PictureCacheIndex::noteStored(name, static_cast<long long>(bytes.size()));
    return true;
}

void PictureCache::noteAnswer(const std::deque<std::string>& queue, std::size_t firstUrl,
                              const std::vector<std::string>& eventKeys, double serviceTimeMs) {
    PictureCacheIndex::noteAnswer(queue, firstUrl, eventKeys, serviceTimeMs);
}

bool PictureCache::needsDownload(const std::string& name) {
    return PictureCacheIndex::needsDownload(name);
}
