// The atlas reader of the skeletons: every region it accepts sits on a page it read.

#include "FuzzEnvironment.hpp"
#include "FuzzTarget.hpp"

#include "engine/scene/SkeletonAtlas.hpp"

HABIT_FUZZ_TARGET(skeleton_atlas) {
    std::string error;
    auto atlas = engine::SkeletonAtlas::parse(fuzz::text(data, size), "folder/", &error);
    if (!atlas) {
        HABIT_FUZZ_CHECK(!error.empty());
        return 0;
    }
    const int pages = static_cast<int>(atlas->pages().size());
    for (const engine::AtlasRegion& region : atlas->regions()) {
        HABIT_FUZZ_CHECK(region.page >= 0 && region.page < pages);
        HABIT_FUZZ_CHECK(atlas->findRegion(region.name) != nullptr);
        engine::Vec2 uvs[4];
        engine::SkeletonAtlas::regionUvs(region, 64, 64, uvs);
    }
    return 0;
}
