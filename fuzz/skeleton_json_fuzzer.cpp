// The skeleton JSON reader: a refusal names its reason, and a skeleton it accepts holds only indices that
// point into its own tables, since posing and drawing index them without further checks.

#include "FuzzEnvironment.hpp"
#include "FuzzTarget.hpp"

#include "engine/scene/SkeletonData.hpp"

#include <string>

HABIT_FUZZ_TARGET(skeleton_json) {
    const std::string json = fuzz::text(data, size);
    std::string error;
    auto skeleton = engine::SkeletonData::parse(json, 0.5f, &error);

    if (!skeleton) {
        HABIT_FUZZ_CHECK(!error.empty());
        return 0;
    }
    const int bones = static_cast<int>(skeleton->bones.size());
    const int slots = static_cast<int>(skeleton->slots.size());
    for (int i = 0; i < bones; ++i)
        HABIT_FUZZ_CHECK(skeleton->bones[i].parent >= -1 && skeleton->bones[i].parent < i);
    for (const auto& slot : skeleton->slots)
        HABIT_FUZZ_CHECK(slot.bone >= 0 && slot.bone < bones);
    HABIT_FUZZ_CHECK(skeleton->skin.size() <= skeleton->slots.size());
    for (const auto& animation : skeleton->animations) {
        for (const auto& timeline : animation.bones)
            HABIT_FUZZ_CHECK(timeline.bone >= 0 && timeline.bone < bones);
        for (const auto& timeline : animation.slots)
            HABIT_FUZZ_CHECK(timeline.slot >= 0 && timeline.slot < slots);
        HABIT_FUZZ_CHECK(skeleton->findAnimation(animation.name) != nullptr);
    }
    for (int slot = 0; slot < slots; ++slot)
        (void)skeleton->findAttachment(slot, skeleton->slots[slot].attachment);
    return 0;
}
