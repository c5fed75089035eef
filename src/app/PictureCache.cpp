#include "app/PictureCache.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/assets/PictureGuard.hpp"
#include "engine/base/Log.hpp"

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

bool PictureCache::has(const std::string& name) {
    return load(name).accepted();
}

engine::PictureFile PictureCache::load(const std::string& name) {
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
        return false;
    }
    return engine::writeFileAtomically(path, std::string(bytes.begin(), bytes.end()));
}
