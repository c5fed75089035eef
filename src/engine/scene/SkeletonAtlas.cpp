/*
 * Turns the text of a libgdx atlas into pages and regions, and maps a region to texture
 * coordinates. parse() reads one trimmed line at a time: a line without a colon names a page at
 * the start or after a blank line and a region otherwise, and a line with a colon fills in the
 * newest region or, until one is named, the newest page. The first bad line ends the parse with no
 * atlas and a reason that gives its number. regionUvs() takes the page's pixel size from its
 * caller and undoes the quarter turn of regions packed rotated.
 */
#include "engine/scene/SkeletonAtlas.hpp"

#include <charconv>
#include <initializer_list>
#include <sstream>

namespace engine {
namespace {

std::string trim(const std::string& s) {
    std::size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return "";
    std::size_t end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

// "a, b[, c, d]" -> `count` integers; false when the value is not exactly that many numbers.
bool parseInts(const std::string& value, std::initializer_list<int*> out) {
    std::size_t pos = 0;
    std::size_t index = 0;
    // Targets are filled one by one, so after a failure the earlier ones may already have changed.
    for (int* target : out) {
        std::size_t comma = value.find(',', pos);
        bool last = index + 1 == out.size();
        // The last number must have no comma after it and the others must have one, which refuses
        // both too few and too many: for two targets "4" fails at the first and "4,5,6" at the
        // second.
        if (last != (comma == std::string::npos))
            return false;
        std::string part = trim(value.substr(pos, last ? std::string::npos : comma - pos));
        auto result = std::from_chars(part.data(), part.data() + part.size(), *target);
        // from_chars() stops quietly at the first character it cannot use, so the end pointer is
        // compared to refuse "12px" or "1.5".
        if (part.empty() || result.ec != std::errc() || result.ptr != part.data() + part.size())
            return false;
        // After the last number `comma` is npos and this wraps to 0, which is not read again.
        pos = comma + 1;
        ++index;
    }
    return true;
}

bool parsePair(const std::string& value, int& first, int& second) {
    return parseInts(value, {&first, &second});
}

} // namespace

std::optional<SkeletonAtlas> SkeletonAtlas::parse(const std::string& text, const std::string& folder,
                                                  std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<SkeletonAtlas> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    SkeletonAtlas atlas;
    std::istringstream in(text);
    std::string raw;
    bool expectPage = true;
    // Points into atlas.regions_, whose growth may move its elements, so it is set anew at each
    // push_back.
    AtlasRegion* region = nullptr;
    int lineNumber = 0;
    while (std::getline(in, raw)) {
        ++lineNumber;
        std::string line = trim(raw);
        if (line.empty()) {
            // A blank line ends a page: the next name is a picture file.
            expectPage = true;
            region = nullptr;
            continue;
        }
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            if (expectPage) {
                atlas.pages_.push_back(AtlasPage{folder + line, 0, 0});
                expectPage = false;
                region = nullptr;
            } else {
                atlas.regions_.push_back(AtlasRegion{});
                region = &atlas.regions_.back();
                region->name = line;
                // expectPage turns false only once a page is stored, so this index is at least 0.
                region->page = static_cast<int>(atlas.pages_.size()) - 1;
            }
            continue;
        }
        if (atlas.pages_.empty())
            return fail("line " + std::to_string(lineNumber) + ": a field before the first page");
        expectPage = false;
        std::string key = trim(line.substr(0, colon));
        std::string value = trim(line.substr(colon + 1));
        bool ok = true;
        if (!region) {
            if (key == "size")
                ok = parsePair(value, atlas.pages_.back().width, atlas.pages_.back().height);
            // format, filter and repeat do not change how we draw.
        } else if (key == "rotate") {
            region->rotated = value == "true" || value == "90";
        } else if (key == "xy") {
            ok = parsePair(value, region->x, region->y);
        } else if (key == "size") {
            ok = parsePair(value, region->width, region->height);
        } else if (key == "orig") {
            ok = parsePair(value, region->originalWidth, region->originalHeight);
        } else if (key == "offset") {
            ok = parsePair(value, region->offsetX, region->offsetY);
        } else if (key == "bounds") {
            // The combined forms of xy with size and of offset with orig; the offset comes first
            // in the second.
            ok = parseInts(value, {&region->x, &region->y, &region->width, &region->height});
        } else if (key == "offsets") {
            ok = parseInts(
                value, {&region->offsetX, &region->offsetY, &region->originalWidth, &region->originalHeight});
        }
        if (!ok)
            return fail("line " + std::to_string(lineNumber) + ": bad value for " + key);
    }
    if (atlas.pages_.empty())
        return fail("no page");
    // Checked after the loop because a region's fields may come in any order or be missing.
    for (AtlasRegion& r : atlas.regions_) {
        if (r.width < 0 || r.height < 0)
            return fail("region " + r.name + " has a negative size");
        // Without a usable original size nothing counts as stripped; one bad dimension replaces
        // both.
        if (r.originalWidth <= 0 || r.originalHeight <= 0) {
            r.originalWidth = r.width;
            r.originalHeight = r.height;
        }
    }
    return atlas;
}

// Searches in file order, so the first of several regions with one name wins.
const AtlasRegion* SkeletonAtlas::findRegion(const std::string& name) const {
    for (const AtlasRegion& region : regions_) {
        if (region.name == name)
            return &region;
    }
    return nullptr;
}

void SkeletonAtlas::regionUvs(const AtlasRegion& region, float pageWidth, float pageHeight, Vec2 uvs[4]) {
    // A rotated region swaps its sides in the page: 30 x 10 at (20, 40) on a 100 x 100 page covers
    // 10 x 30 there, giving u from 0.2 to 0.3 and v from 0.4 to 0.7.
    float packedWidth = static_cast<float>(region.rotated ? region.height : region.width);
    float packedHeight = static_cast<float>(region.rotated ? region.width : region.height);
    float u = region.x / pageWidth, v = region.y / pageHeight;
    float u2 = (region.x + packedWidth) / pageWidth, v2 = (region.y + packedHeight) / pageHeight;
    if (region.rotated) {
        // Turned anticlockwise in the page: the picture's top edge lies along the page region's left edge.
        uvs[0] = {u2, v2};
        uvs[1] = {u2, v};
        uvs[2] = {u, v};
        uvs[3] = {u, v2};
    } else {
        // v grows downwards, so the bottom corners take the larger v2.
        uvs[0] = {u, v2};
        uvs[1] = {u2, v2};
        uvs[2] = {u2, v};
        uvs[3] = {u, v};
    }
}

} // namespace engine
