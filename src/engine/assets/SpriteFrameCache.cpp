#include "engine/assets/SpriteFrameCache.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/assets/PlistReader.hpp"
#include "engine/assets/TextureCache.hpp"
#include "engine/base/Log.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

struct FrameGeometry {
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size originalSize;
};

bool readRect(const PlistValue* value, Rect& out) {
    float x, y, w, h;
    if (!value || !parsePlistRect(value->asString(), x, y, w, h))
        return false;
    out = Rect(x, y, w, h);
    return true;
}

bool readPoint(const PlistValue* value, Vec2& out) {
    float x, y;
    if (!value || !parsePlistPoint(value->asString(), x, y))
        return false;
    out = Vec2(x, y);
    return true;
}

bool readSize(const PlistValue* value, Size& out) {
    Vec2 p;
    if (!readPoint(value, p))
        return false;
    out = Size(p.x, p.y);
    return true;
}

// One entry of "frames", in whichever of the sheet formats it is written; false when it is unusable.
bool readFrame(const PlistValue& entry, int format, FrameGeometry& out) {
    if (!entry.isDict())
        return false;
    if (format == 0 || (format < 0 && entry.get("x"))) {
        const PlistValue* x = entry.get("x");
        const PlistValue* y = entry.get("y");
        const PlistValue* w = entry.get("width");
        const PlistValue* h = entry.get("height");
        if (!x || !y || !w || !h)
            return false;
        out.rect = Rect(static_cast<float>(x->asNumber()), static_cast<float>(y->asNumber()),
                        static_cast<float>(w->asNumber()), static_cast<float>(h->asNumber()));
        out.offset = Vec2(entry.get("offsetX") ? static_cast<float>(entry.get("offsetX")->asNumber()) : 0.0f,
                          entry.get("offsetY") ? static_cast<float>(entry.get("offsetY")->asNumber()) : 0.0f);
        float ow =
            entry.get("originalWidth") ? static_cast<float>(entry.get("originalWidth")->asNumber()) : 0.0f;
        float oh =
            entry.get("originalHeight") ? static_cast<float>(entry.get("originalHeight")->asNumber()) : 0.0f;
        out.originalSize = Size(std::fabs(ow), std::fabs(oh));
        out.rotated = false;
        return true;
    }
    if (entry.get("textureRect")) { // format 3
        if (!readRect(entry.get("textureRect"), out.rect))
            return false;
        readPoint(entry.get("spriteOffset"), out.offset);
        readSize(entry.get("spriteSourceSize"), out.originalSize);
        const PlistValue* rotated = entry.get("textureRotated");
        out.rotated = rotated && rotated->asBool();
        return true;
    }
    // formats 1 and 2
    if (!readRect(entry.get("frame"), out.rect))
        return false;
    readPoint(entry.get("offset"), out.offset);
    readSize(entry.get("sourceSize"), out.originalSize);
    const PlistValue* rotated = entry.get("rotated");
    out.rotated = rotated && rotated->asBool();
    return true;
}

std::string folderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string withPngExtension(const std::string& plist) {
    std::size_t dot = plist.find_last_of('.');
    std::size_t slash = plist.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return plist + ".png";
    return plist.substr(0, dot) + ".png";
}

bool readSheet(const std::string& plist, PlistValue& root) {
    std::string fullPath = FileUtils::shared().fullPathForFilename(plist);
    if (fullPath.empty()) {
        log("SpriteFrameCache: cannot find %s", plist.c_str());
        return false;
    }
    std::vector<char> bytes = FileUtils::shared().getDataFromFile(fullPath);
    std::string error;
    if (bytes.empty() || !parsePlist(bytes.data(), bytes.size(), root, &error)) {
        log("SpriteFrameCache: cannot read %s: %s", plist.c_str(),
            bytes.empty() ? "empty file" : error.c_str());
        return false;
    }
    const PlistValue* frames = root.get("frames");
    if (!frames || !frames->isDict()) {
        log("SpriteFrameCache: %s has no frames", plist.c_str());
        return false;
    }
    return true;
}

} // namespace

SpriteFrameCache& SpriteFrameCache::shared() {
    static SpriteFrameCache cache;
    return cache;
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    if (isSpriteFramesWithFileLoaded(plist))
        return;
    PlistValue root;
    if (!readSheet(plist, root))
        return;
    std::string textureFile;
    if (const PlistValue* metadata = root.get("metadata")) {
        const PlistValue* name = metadata->get("textureFileName");
        if (!name)
            name = metadata->get("realTextureFileName");
        if (name && !name->asString().empty())
            textureFile = folderOf(plist) + name->asString();
    }
    if (textureFile.empty())
        textureFile = withPngExtension(plist);
    addSpriteFramesWithFile(plist, textureFile);
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile) {
    if (isSpriteFramesWithFileLoaded(plist))
        return;
    PlistValue root;
    if (!readSheet(plist, root))
        return;
    Texture* texture = TextureCache::shared().addImage(textureFile);
    if (!texture) {
        log("SpriteFrameCache: %s: cannot load its picture %s", plist.c_str(), textureFile.c_str());
        return;
    }
    int format = -1;
    if (const PlistValue* metadata = root.get("metadata"))
        if (const PlistValue* f = metadata->get("format"))
            format = static_cast<int>(f->asNumber(-1));

    const float texW = static_cast<float>(texture->getPixelsWide());
    const float texH = static_cast<float>(texture->getPixelsHigh());
    std::vector<std::string> added;
    for (const auto& [name, entry] : *root.get("frames")->dict()) {
        FrameGeometry g;
        if (!readFrame(entry, format, g)) {
            log("SpriteFrameCache: %s: frame %s is malformed", plist.c_str(), name.c_str());
            continue;
        }
        // A rotated frame occupies its rect with width and height swapped in the picture.
        float usedW = g.rotated ? g.rect.size.height : g.rect.size.width;
        float usedH = g.rotated ? g.rect.size.width : g.rect.size.height;
        if (g.rect.size.width <= 0 || g.rect.size.height <= 0 || g.rect.origin.x < 0 || g.rect.origin.y < 0 ||
            g.rect.origin.x + usedW > texW || g.rect.origin.y + usedH > texH) {
            log("SpriteFrameCache: %s: frame %s lies outside %s", plist.c_str(), name.c_str(),
                textureFile.c_str());
            continue;
        }
        SpriteFrame* frame = SpriteFrame::create(texture, g.rect, g.rotated, g.offset, g.originalSize, name);
        addSpriteFrame(frame, name);
        added.push_back(name);
    }
    framesOfFile_[plist] = std::move(added);
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    return framesOfFile_.count(plist) != 0;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame)
        return;
    // A name taken over by a newer frame no longer belongs to the sheet that added it first, so removing
    // that sheet later must leave the newer frame alone.
    if (frames_.count(name))
        for (auto& [file, names] : framesOfFile_)
            names.erase(std::remove(names.begin(), names.end(), name), names.end());
    frames_[name] = frame;
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = frames_.find(name);
    return it == frames_.end() ? nullptr : it->second.get();
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    if (frames_.erase(name))
        for (auto& [file, names] : framesOfFile_)
            names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    auto it = framesOfFile_.find(plist);
    if (it == framesOfFile_.end())
        return;
    for (const std::string& name : it->second)
        frames_.erase(name);
    framesOfFile_.erase(it);
}

void SpriteFrameCache::removeSpriteFrames() {
    frames_.clear();
    framesOfFile_.clear();
}

} // namespace engine
