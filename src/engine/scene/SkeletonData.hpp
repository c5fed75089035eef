#pragma once

#include "engine/base/Color.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The setup pose of one bone. Rotation in degrees anticlockwise, positions in skeleton units (y up).
struct BoneData {
    std::string name;
    int parent = -1; // index into SkeletonData::bones, always before this bone
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, length = 0;
};

struct SlotData {
    std::string name;
    int bone = 0;
    std::string attachment; // shown in the setup pose; empty: nothing
    Color4B color = {255, 255, 255, 255};
};

// A picture quad of width x height centred on (x, y) in its bone's space, turned by `rotation`.
struct RegionAttachmentData {
    std::string name;
    std::string region; // the atlas region: "path" when given, else the attachment name
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
};

// Keyed values of a timeline: `a`/`b` are angle (b unused), x/y offsets or x/y scale factors.
struct CurveKey {
    float time = 0;
    float a = 0, b = 0;
    bool stepped = false; // holds this key's value until the next key
};

struct BoneTimeline {
    int bone = 0;
    std::vector<CurveKey> rotate, translate, scale;
};

struct AttachmentKey {
    float time = 0;
    std::optional<std::string> name; // nothing: the slot shows nothing
};

struct SlotTimeline {
    int slot = 0;
    std::vector<AttachmentKey> attachment;
};

struct AnimationData {
    std::string name;
    float duration = 0; // the last key time
    std::vector<BoneTimeline> bones;
    std::vector<SlotTimeline> slots;
};

// A skeleton read from Spine 3.8 JSON: bones (parents first), slots in draw order, the region attachments of
// the default skin, and the animations.
class SkeletonData {
public:
    // Deeper nesting than this is refused; the parser never goes deeper.
    static constexpr int MAX_NESTING = 256;

    // Parses JSON text; positions and sizes are multiplied by `scale`. Null (and `error` set) when the text
    // is not a skeleton this runtime can use.
    static std::unique_ptr<SkeletonData> parse(const std::string& json, float scale, std::string* error);

    float width = 0, height = 0;
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    // Default skin: slot index -> attachment name -> attachment.
    std::vector<std::map<std::string, RegionAttachmentData>> skin;
    std::vector<AnimationData> animations;

    int findBone(const std::string& name) const;
    int findSlot(const std::string& name) const;
    const AnimationData* findAnimation(const std::string& name) const;
    const RegionAttachmentData* findAttachment(int slot, const std::string& name) const;
};

// True when no array or object in `json` is nested deeper than `maxDepth` (strings are skipped; a NUL byte
// ends the text, as it ends the parse).
bool jsonNestingWithin(const std::string& json, int maxDepth);

} // namespace engine
