#include "engine/assets/SpriteFrameCache.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/assets/PlistReader.hpp"
#include "engine/assets/TextureCache.hpp"
#include "engine/base/Log.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

namespace engine {

namespace {

struct FrameGeometry {
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size originalSize;
};

// Whether a key's text is `name`: compared in place, since a call to memcmp costs more than a short key.
bool keyIs(std::string_view text, std::string_view name) {
    if (text.size() != name.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != name[i])
            return false;
    return true;
}

std::string_view keyText(const pugi::xml_node& key) {
    return key.text().get();
}

// The value of `key` in a dict value of the checked document (the last one when a key repeats, as a
// property list reads), or null.
pugi::xml_node member(const pugi::xml_node& dict, std::string_view key) {
    pugi::xml_node found;
    if (!dict || !plistIsDict(dict))
        return found;
    for (pugi::xml_node k = plistFirstKey(dict); k; k = plistNextKey(k))
        if (keyIs(keyText(k), key))
            found = plistValueAfter(k);
    return found;
}

bool readRect(const pugi::xml_node& value, Rect& out) {
    float x, y, w, h;
    if (!value || !parsePlistRect(plistText(value), x, y, w, h))
        return false;
    out = Rect(x, y, w, h);
    return true;
}

bool readPoint(const pugi::xml_node& value, Vec2& out) {
    float x, y;
    if (!value || !parsePlistPoint(plistText(value), x, y))
        return false;
    out = Vec2(x, y);
    return true;
}

bool readSize(const pugi::xml_node& value, Size& out) {
    Vec2 p;
    if (!readPoint(value, p))
        return false;
    out = Size(p.x, p.y);
    return true;
}

float number(const pugi::xml_node& value) {
    return value ? static_cast<float>(plistNumber(value, 0)) : 0.0f;
}

bool flag(const pugi::xml_node& value) {
    return value && plistBool(value);
}

// The members of a frame entry that any sheet format uses, found in one walk over the entry.
struct FrameMembers {
    using Value = pugi::xml_node;
    Value x, y, width, height, offsetX, offsetY, originalWidth, originalHeight; // format 0
    Value frame, offset, sourceSize, rotated;                                   // formats 1 and 2
    Value textureRect, spriteOffset, spriteSourceSize, textureRotated;          // format 3

    explicit FrameMembers(const Value& entry) {
        for (Value k = plistFirstKey(entry); k; k = plistNextKey(k))
            if (Value FrameMembers::*field = fieldOf(keyText(k)))
                this->*field = plistValueAfter(k);
    }

    // The member a key names, or null; found by the key's length first, which most lengths give alone.
    static Value FrameMembers::*fieldOf(std::string_view name) {
        using Field = Value FrameMembers::*;
        const auto pick = [&](std::initializer_list<std::pair<std::string_view, Field>> keys) -> Field {
            for (const auto& [key, field] : keys)
                if (keyIs(name, key))
                    return field;
            return nullptr;
        };
        switch (name.size()) {
        case 1:
            return pick({{"x", &FrameMembers::x}, {"y", &FrameMembers::y}});
        case 5:
            return pick({{"frame", &FrameMembers::frame}, {"width", &FrameMembers::width}});
        case 6:
            return pick({{"offset", &FrameMembers::offset}, {"height", &FrameMembers::height}});
        case 7:
            return pick({{"rotated", &FrameMembers::rotated},
                         {"offsetX", &FrameMembers::offsetX},
                         {"offsetY", &FrameMembers::offsetY}});
        case 10:
            return pick({{"sourceSize", &FrameMembers::sourceSize}});
        case 11:
            return pick({{"textureRect", &FrameMembers::textureRect}});
        case 12:
            return pick({{"spriteOffset", &FrameMembers::spriteOffset}});
        case 13:
            return pick({{"originalWidth", &FrameMembers::originalWidth}});
        case 14:
            return pick({{"textureRotated", &FrameMembers::textureRotated},
                         {"originalHeight", &FrameMembers::originalHeight}});
        case 16:
            return pick({{"spriteSourceSize", &FrameMembers::spriteSourceSize}});
        default:
            return nullptr;
        }
    }
};

// One entry of "frames", in whichever of the sheet formats it is written; false when it is unusable.
bool readFrame(const pugi::xml_node& entry, int format, FrameGeometry& out) {
    if (!plistIsDict(entry))
        return false;
    const FrameMembers m(entry);
    if (format == 0 || (format < 0 && m.x)) {
        if (!m.x || !m.y || !m.width || !m.height)
            return false;
        out.rect = Rect(number(m.x), number(m.y), number(m.width), number(m.height));
        out.offset = Vec2(number(m.offsetX), number(m.offsetY));
        out.originalSize = Size(std::fabs(number(m.originalWidth)), std::fabs(number(m.originalHeight)));
        out.rotated = false;
        return true;
    }
    if (m.textureRect) { // format 3
        if (!readRect(m.textureRect, out.rect))
            return false;
        readPoint(m.spriteOffset, out.offset);
        readSize(m.spriteSourceSize, out.originalSize);
        out.rotated = flag(m.textureRotated);
        return true;
    }
    // formats 1 and 2
    if (!readRect(m.frame, out.rect))
        return false;
    readPoint(m.offset, out.offset);
    readSize(m.sourceSize, out.originalSize);
    out.rotated = flag(m.rotated);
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

// While a sheet is prepared ahead its problems are counted instead of logged: the sheet is then dropped
// again, and the scene's own load finds and logs them where it always did.
bool g_preparing = false;
int g_problems = 0;

template <typename... Args> void sheetProblem(const char* format, Args... args) {
    if (g_preparing)
        ++g_problems;
    else
        log(format, args...);
}

// The sheet's bytes, or empty (with a log line) when the file is missing or empty.
std::vector<char> sheetBytes(const std::string& plist) {
    std::string fullPath = FileUtils::shared().fullPathForFilename(plist);
    if (fullPath.empty()) {
        sheetProblem("SpriteFrameCache: cannot find %s", plist.c_str());
        return {};
    }
    std::vector<char> bytes = FileUtils::shared().getDataFromFile(fullPath);
    if (bytes.empty())
        sheetProblem("SpriteFrameCache: cannot read %s: empty file", plist.c_str());
    return bytes;
}

// Checks the sheet; `root` is its top value, which has a "frames" dict.
bool openSheet(const std::string& plist, const char* data, std::size_t size, pugi::xml_document& doc,
               pugi::xml_node& root) {
    std::string error;
    if (!openPlist(data, size, doc, root, &error)) {
        sheetProblem("SpriteFrameCache: cannot read %s: %s", plist.c_str(), error.c_str());
        return false;
    }
    pugi::xml_node frames = member(root, "frames");
    if (!frames || !plistIsDict(frames)) {
        sheetProblem("SpriteFrameCache: %s has no frames", plist.c_str());
        return false;
    }
    return true;
}

// The entries of the "frames" dict in name order, one per name (the last of a repeated name), as a
// property-list dict would hold them: the order frames are added and logged in.
std::vector<std::pair<std::string_view, pugi::xml_node>> framesByName(const pugi::xml_node& frames) {
    std::vector<std::pair<std::string_view, pugi::xml_node>> entries;
    for (pugi::xml_node k = plistFirstKey(frames); k; k = plistNextKey(k))
        entries.emplace_back(keyText(k), plistValueAfter(k));
    // Sheet makers write the names in order, and then there is nothing to sort (nor a sort buffer to
    // allocate).
    const auto byName = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(entries.begin(), entries.end(), byName))
        std::stable_sort(entries.begin(), entries.end(), byName);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && entries[i].first == entries[i + 1].first)
            continue; // a later entry of the same name replaces this one
        entries[kept++] = entries[i];
    }
    entries.resize(kept);
    return entries;
}

// Adds the frames of a checked sheet whose top value `root` has a "frames" dict; the names added, or false
// (logged) when the picture cannot be loaded.
bool addFrames(SpriteFrameCache& cache, const pugi::xml_node& root, const std::string& plist,
               const std::string& textureFile, std::vector<std::string>& added) {
    Texture* texture = TextureCache::shared().addImage(textureFile);
    if (!texture) {
        sheetProblem("SpriteFrameCache: %s: cannot load its picture %s", plist.c_str(), textureFile.c_str());
        return false;
    }
    int format = -1;
    if (pugi::xml_node f = member(member(root, "metadata"), "format"))
        format = static_cast<int>(plistNumber(f, -1));

    const float texW = static_cast<float>(texture->getPixelsWide());
    const float texH = static_cast<float>(texture->getPixelsHigh());
    const auto entries = framesByName(member(root, "frames"));
    added.reserve(entries.size());
    for (const auto& [nameText, entry] : entries) {
        std::string name(nameText);
        FrameGeometry g;
        if (!readFrame(entry, format, g)) {
            sheetProblem("SpriteFrameCache: %s: frame %s is malformed", plist.c_str(), name.c_str());
            continue;
        }
        // A rotated frame occupies its rect with width and height swapped in the picture.
        float usedW = g.rotated ? g.rect.size.height : g.rect.size.width;
        float usedH = g.rotated ? g.rect.size.width : g.rect.size.height;
        if (g.rect.size.width <= 0 || g.rect.size.height <= 0 || g.rect.origin.x < 0 || g.rect.origin.y < 0 ||
            g.rect.origin.x + usedW > texW || g.rect.origin.y + usedH > texH) {
            sheetProblem("SpriteFrameCache: %s: frame %s lies outside %s", plist.c_str(), name.c_str(),
                         textureFile.c_str());
            continue;
        }
        SpriteFrame* frame = SpriteFrame::create(texture, g.rect, g.rotated, g.offset, g.originalSize, name);
        cache.addSpriteFrame(frame, name);
        added.push_back(std::move(name));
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
    std::vector<char> bytes = sheetBytes(plist);
    pugi::xml_document doc;
    pugi::xml_node root;
    if (bytes.empty() || !openSheet(plist, bytes.data(), bytes.size(), doc, root))
        return;
    std::string textureFile;
    pugi::xml_node metadata = member(root, "metadata");
    pugi::xml_node name = member(metadata, "textureFileName");
    if (!name)
        name = member(metadata, "realTextureFileName");
    if (name && !plistString(name).empty())
        textureFile = folderOf(plist) + plistString(name);
    if (textureFile.empty())
        textureFile = withPngExtension(plist);
    addSpriteFramesWithFile(plist, textureFile);
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile) {
    if (isSpriteFramesWithFileLoaded(plist))
        return;
    std::vector<char> bytes = sheetBytes(plist);
    if (!bytes.empty())
        addSpriteFramesWithData(plist, bytes.data(), bytes.size(), textureFile);
}

void SpriteFrameCache::addSpriteFramesWithData(const std::string& plist, const char* data, std::size_t size,
                                               const std::string& textureFile) {
    if (isSpriteFramesWithFileLoaded(plist))
        return;
    std::vector<std::string> added;
    pugi::xml_document doc;
    pugi::xml_node root;
    if (openSheet(plist, data, size, doc, root) && addFrames(*this, root, plist, textureFile, added))
        framesOfFile_[plist] = std::move(added);
}

void SpriteFrameCache::prepareSpriteFramesWithFile(const std::string& plist, const std::string& textureFile) {
    if (isSpriteFramesWithFileLoaded(plist) || !FileUtils::shared().isFileExist(textureFile))
        return;
    g_preparing = true;
    g_problems = 0;
    addSpriteFramesWithFile(plist, textureFile);
    g_preparing = false;
    if (g_problems > 0)
        removeSpriteFramesFromFile(plist);
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    return framesOfFile_.count(plist) != 0;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame)
        return;
    // A name taken over by a newer frame no longer belongs to the sheet that added it first, so removing
    // that sheet later must leave the newer frame alone.
    auto [it, added] = frames_.try_emplace(name);
    if (!added)
        for (auto& [file, names] : framesOfFile_)
            names.erase(std::remove(names.begin(), names.end(), name), names.end());
    it->second = frame;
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
