// The skeleton JSON reader: a skeleton it accepts holds only indices that point into its own tables, since
// posing and drawing index them without further checks. And the in-place parse of a well-formed file reads
// it as the careful parser does: the same text behind a byte-order mark, which only the careful parser
// takes, gives the same skeleton or the same refusal.

#include "FuzzEnvironment.hpp"
#include "FuzzTarget.hpp"

#include "engine/scene/SkeletonData.hpp"

#include <cstring>
#include <string>

namespace {

bool sameFloat(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameKeys(const std::vector<engine::CurveKey>& a, const std::vector<engine::CurveKey>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameFloat(a[i].time, b[i].time) || !sameFloat(a[i].a, b[i].a) || !sameFloat(a[i].b, b[i].b) ||
            a[i].stepped != b[i].stepped)
            return false;
    }
    return true;
}

bool sameSkeleton(const engine::SkeletonData& x, const engine::SkeletonData& y) {
    if (!sameFloat(x.width, y.width) || !sameFloat(x.height, y.height) || x.bones.size() != y.bones.size() ||
        x.slots.size() != y.slots.size() || x.skin.size() != y.skin.size() ||
        x.animations.size() != y.animations.size())
        return false;
    for (std::size_t i = 0; i < x.bones.size(); ++i) {
        const engine::BoneData &a = x.bones[i], &b = y.bones[i];
        if (a.name != b.name || a.parent != b.parent || !sameFloat(a.x, b.x) || !sameFloat(a.y, b.y) ||
            !sameFloat(a.rotation, b.rotation) || !sameFloat(a.scaleX, b.scaleX) ||
            !sameFloat(a.scaleY, b.scaleY) || !sameFloat(a.length, b.length))
            return false;
    }
    for (std::size_t i = 0; i < x.slots.size(); ++i) {
        const engine::SlotData &a = x.slots[i], &b = y.slots[i];
        if (a.name != b.name || a.bone != b.bone || a.attachment != b.attachment || a.color.r != b.color.r ||
            a.color.g != b.color.g || a.color.b != b.color.b || a.color.a != b.color.a)
            return false;
    }
    for (std::size_t i = 0; i < x.skin.size(); ++i) {
        if (x.skin[i].size() != y.skin[i].size())
            return false;
        for (auto a = x.skin[i].begin(), b = y.skin[i].begin(); a != x.skin[i].end(); ++a, ++b) {
            const engine::RegionAttachmentData &p = a->second, &q = b->second;
            if (a->first != b->first || p.name != q.name || p.region != q.region || !sameFloat(p.x, q.x) ||
                !sameFloat(p.y, q.y) || !sameFloat(p.rotation, q.rotation) ||
                !sameFloat(p.scaleX, q.scaleX) || !sameFloat(p.scaleY, q.scaleY) ||
                !sameFloat(p.width, q.width) || !sameFloat(p.height, q.height))
                return false;
        }
    }
    for (std::size_t i = 0; i < x.animations.size(); ++i) {
        const engine::AnimationData &a = x.animations[i], &b = y.animations[i];
        if (a.name != b.name || !sameFloat(a.duration, b.duration) || a.bones.size() != b.bones.size() ||
            a.slots.size() != b.slots.size())
            return false;
        for (std::size_t j = 0; j < a.bones.size(); ++j) {
            const engine::BoneTimeline &p = a.bones[j], &q = b.bones[j];
            if (p.bone != q.bone || !sameKeys(p.rotate, q.rotate) || !sameKeys(p.translate, q.translate) ||
                !sameKeys(p.scale, q.scale))
                return false;
        }
        for (std::size_t j = 0; j < a.slots.size(); ++j) {
            const engine::SlotTimeline &p = a.slots[j], &q = b.slots[j];
            if (p.slot != q.slot || p.attachment.size() != q.attachment.size())
                return false;
            for (std::size_t k = 0; k < p.attachment.size(); ++k) {
                if (!sameFloat(p.attachment[k].time, q.attachment[k].time) ||
                    p.attachment[k].name != q.attachment[k].name)
                    return false;
            }
        }
    }
    return true;
}

// A refusal without the offset of a parse error: behind a byte-order mark the parser finds the same error,
// but does not always report it exactly the mark's three bytes further on (for text that starts with bytes
// that are not UTF-8, it does not).
std::string withoutOffset(const std::string& error) {
    const std::size_t where = error.rfind(" at offset ");
    return error.rfind("not JSON: ", 0) == 0 && where != std::string::npos ? error.substr(0, where) : error;
}

// The careful parser drops each of the mark's three bytes where it finds them at the start, alone as well:
// text starting with one of them reads differently behind a whole mark, so the comparison leaves it out.
bool startsWithMarkByte(const std::string& json) {
    if (json.empty())
        return false;
    const auto first = static_cast<unsigned char>(json[0]);
    return first == 0xEF || first == 0xBB || first == 0xBF;
}

} // namespace

HABIT_FUZZ_TARGET(skeleton_json) {
    const std::string json = fuzz::text(data, size);
    std::string error;
    auto skeleton = engine::SkeletonData::parse(json, 0.5f, &error);

    if (!startsWithMarkByte(json)) {
        std::string markedError;
        auto marked = engine::SkeletonData::parse("\xEF\xBB\xBF" + json, 0.5f, &markedError);
        HABIT_FUZZ_CHECK((skeleton == nullptr) == (marked == nullptr));
        if (skeleton)
            HABIT_FUZZ_CHECK(sameSkeleton(*skeleton, *marked));
        else
            HABIT_FUZZ_CHECK(withoutOffset(error) == withoutOffset(markedError));
    }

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
