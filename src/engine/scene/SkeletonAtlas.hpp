#pragma once

#include "engine/base/Geometry.hpp"

#include <optional>
#include <string>
#include <vector>

namespace engine {

// One picture region of an atlas page, in page pixels (origin top-left).
struct AtlasRegion {
    std::string name;
    int page = 0;
    // Where the region sits in the page; for a rotated region this is the unrotated size (the page holds it
    // turned 90 degrees anticlockwise, so it covers height x width pixels there).
    int x = 0, y = 0, width = 0, height = 0;
    bool rotated = false;
    // The picture before blank borders were stripped, and where the kept part sits in it (from bottom-left).
    int originalWidth = 0, originalHeight = 0;
    int offsetX = 0, offsetY = 0;
};

struct AtlasPage {
    // The picture file, relative to the asset root like the atlas itself (atlas folder + page name).
    std::string file;
    // The size the atlas states; 0 when it does not (the picture's own size is used then).
    int width = 0, height = 0;
};

// A texture atlas in the libgdx text format: pages, each a picture file followed by its regions.
class SkeletonAtlas {
public:
    // Parses atlas text; `folder` (ending in '/' or empty) is put before each page's picture name.
    // Nothing (and `error` set) when the text is not an atlas.
    static std::optional<SkeletonAtlas> parse(const std::string& text, const std::string& folder,
                                              std::string* error);

    const std::vector<AtlasPage>& pages() const { return pages_; }
    const std::vector<AtlasRegion>& regions() const { return regions_; }
    const AtlasRegion* findRegion(const std::string& name) const;

    // Texture coordinates (0..1, origin top-left) for the corners bl, br, tr, tl of the region's upright
    // picture on a page of the given pixel size.
    static void regionUvs(const AtlasRegion& region, float pageWidth, float pageHeight, Vec2 uvs[4]);

private:
    std::vector<AtlasPage> pages_;
    std::vector<AtlasRegion> regions_;
};

} // namespace engine
