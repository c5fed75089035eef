/*
 * Reads a Spine JSON skeleton into plain tables in which references by name to bones and slots
 * have become indices and lengths are already multiplied by the load scale. SkeletonData::parse()
 * checks the nesting, builds the JSON tree and runs the readers for bones, slots, skins and
 * animations, which resolve names against the tables filled before them. Small helpers check a
 * member's type and supply its default. Whatever does not fit goes to bad(), whose exception
 * parse() turns into an error text and a null result. The find functions at the end look things up
 * in the finished tables.
 */
#include "engine/scene/SkeletonData.hpp"

#include "engine/base/JsonMembers.hpp"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>

namespace engine {
namespace {

using Value = rapidjson::Value;

// Thrown only inside this file, to leave a deep parse in one step; parse() turns it into an error text.
struct BadSkeleton {
    std::string why;
};

// Marked noreturn so that code after a failed check can use the checked pointer or optional
// without an else branch.
[[noreturn]] void bad(const std::string& why) {
    throw BadSkeleton{why};
}

// A member's value with null taken as absent.
const Value* given(const Value* value) {
    return value && !value->IsNull() ? value : nullptr;
}

// Only an absent or null member gets the fallback; a member of another type is an error. `key`
// serves the message alone, the lookup having been done by the caller.
float number(const Value* found, const char* key, float fallback) {
    found = given(found);
    if (!found)
        return fallback;
    if (!found->IsNumber())
        bad(std::string("\"") + key + "\" is not a number");
    float value = static_cast<float>(found->GetDouble());
    // Tested after narrowing to float: 1e300 is a valid double but becomes infinite here and is
    // refused.
    if (!std::isfinite(value))
        bad(std::string("\"") + key + "\" is out of range");
    return value;
}

// A string member without a copy; nothing when absent or null.
std::optional<std::string_view> textView(const Value* found, const char* key) {
    found = given(found);
    if (!found)
        return std::nullopt;
    if (!found->IsString())
        bad(std::string("\"") + key + "\" is not a string");
    // The view points into the JSON document, so text that must outlive the document has to be
    // copied. Passing the length keeps text with an embedded NUL whole.
    return std::string_view(found->GetString(), found->GetStringLength());
}

std::optional<std::string> text(const Value* found, const char* key) {
    auto view = textView(found, key);
    // A string_view converts to std::string only explicitly, hence the construction in place. An
    // empty string stays distinct from an absent one.
    return view ? std::optional<std::string>(std::in_place, *view) : std::nullopt;
}

// The type test comes in as a member function pointer, so objects and arrays share one check. Null
// passes as absent, so callers must still test the result.
const Value* member(const Value* found, const char* key, bool (Value::*isType)() const,
                    const char* typeName) {
    found = given(found);
    if (found && !(found->*isType)())
        bad(std::string("\"") + key + "\" is not " + typeName);
    return found;
}

const Value* objectMember(const Value* found, const char* key) {
    return member(found, key, &Value::IsObject, "an object");
}
const Value* arrayMember(const Value* found, const char* key) {
    return member(found, key, &Value::IsArray, "an array");
}

std::string_view nameOf(const Value& key) {
    return std::string_view(key.GetString(), key.GetStringLength());
}

// The index of the first bone or slot of that name, -1 when none.
template <typename Named> int findByName(const std::vector<Named>& list, std::string_view name) {
    // Taking the name as a view lets text still in the JSON tree be compared without building a
    // string for each lookup.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

// Keys are nearly always written in time order; sorting only when they are not spares a buffer per list.
template <typename Key> void sortByTime(std::vector<Key>& keys) {
    auto earlier = [](const Key& x, const Key& y) { return x.time < y.time; };
    // The stable sort keeps keys with equal times in file order.
    if (!std::is_sorted(keys.begin(), keys.end(), earlier))
        std::stable_sort(keys.begin(), keys.end(), earlier);
}

// "RRGGBBAA" (or "RRGGBB") into a colour; white when absent.
Color4B color(const Value* found) {
    auto hex = textView(found, "color");
    if (!hex)
        return {};
    if (hex->size() != 8 && hex->size() != 6)
        bad("\"color\" is not RRGGBBAA");
    // Alpha starts at 255 and changes only when there is a fourth pair. "FF8000" gives 15 * 16 +
    // 15 = 255, then 8 * 16 + 0 = 128, then 0, so the colour is 255, 128, 0, 255.
    uint8_t parts[4] = {255, 255, 255, 255};
    for (std::size_t i = 0; i < hex->size() / 2; ++i) {
        int value = 0;
        for (char c : hex->substr(i * 2, 2)) {
            // The cast is needed because isdigit() is undefined for negative values, which a plain
            // char can hold for bytes above 127.
            int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                    : -1;
            if (digit < 0)
                bad("\"color\" is not hexadecimal");
            value = value * 16 + digit;
        }
        parts[i] = static_cast<uint8_t>(value);
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

// `b` empty: a one-value key (an angle).
std::vector<CurveKey> curveKeys(const Value& keys, const char* a, const char* b, float fallback, float scale,
                                float& duration) {
    if (!keys.IsArray())
        bad("a timeline is not an array");
    std::vector<CurveKey> out;
    out.reserve(keys.Size());
    // The order here fixes the order of the pointers unpacked from jsonMembers() below, so the two
    // must change together. The other name lists in this file are paired with their results in the
    // same way.
    const std::array<std::string_view, 4> names = {"time", a, b ? b : "", "curve"};
    for (const Value& key : keys.GetArray()) {
        if (!key.IsObject())
            bad("a key is not an object");
        const auto [time, first, second, curve] = jsonMembers(key, names);
        CurveKey k;
        k.time = number(time, "time", 0);
        k.a = number(first, a, fallback) * scale;
        // The fallback is multiplied as well, so a fallback other than 0 fits only with a scale of
        // 1, as the callers below pass them.
        k.b = b ? number(second, b, fallback) * scale : 0;
        // Only the text "stepped" sets the flag; a curve given as numbers leaves it false without
        // an error.
        k.stepped = curve && curve->IsString() && std::strcmp(curve->GetString(), "stepped") == 0;
        if (k.time < 0)
            bad("a key time is negative");
        // `duration` is shared by the timelines of one animation and ends as the latest key time:
        // keys up to 0.5 on one bone and up to 1.2 on another give 1.2.
        duration = std::max(duration, k.time);
        out.push_back(k);
    }
    sortByTime(out);
    return out;
}

void readBones(SkeletonData& data, const Value* found, float scale) {
    // Bones are the one required part; slots, skins and animations may be absent.
    const Value* bones = arrayMember(found, "bones");
    if (!bones || bones->Empty())
        bad("no bones");
    data.bones.reserve(bones->Size());
    static constexpr std::array<std::string_view, 8> names = {"name",     "parent", "x",      "y",
                                                              "rotation", "scaleX", "scaleY", "length"};
    for (const Value& bone : bones->GetArray()) {
        if (!bone.IsObject())
            bad("a bone is not an object");
        const auto [name, parent, x, y, rotation, scaleX, scaleY, length] = jsonMembers(bone, names);
        BoneData b;
        const auto boneName = textView(name, "name");
        if (!boneName)
            bad("a bone has no name");
        b.name = *boneName;
        // Child bones, slots and animations refer to a bone by name alone, so a repeated name
        // would be ambiguous.
        if (findByName(data.bones, b.name) >= 0)
            bad("bone " + b.name + " is listed twice");
        if (const auto parentName = textView(parent, "parent")) {
            // Only bones already stored are searched, so a parent's index is lower than its
            // child's and no cycle can form, not even a bone naming itself. With "root" listed
            // before "arm", arm gets parent 0. One forward pass over the list therefore meets each
            // parent before its children.
            b.parent = findByName(data.bones, *parentName);
            if (b.parent < 0)
                bad("bone " + b.name + " names a parent not listed before it: " + std::string(*parentName));
        }
        // Positions and lengths take the load scale, angles and scale factors do not: at scale 0.5
        // an x of 40 becomes 20 while a rotation of 90 stays 90.
        b.x = number(x, "x", 0) * scale;
        b.y = number(y, "y", 0) * scale;
        b.rotation = number(rotation, "rotation", 0);
        b.scaleX = number(scaleX, "scaleX", 1);
        b.scaleY = number(scaleY, "scaleY", 1);
        b.length = number(length, "length", 0) * scale;
        data.bones.push_back(std::move(b));
    }
}

void readSlots(SkeletonData& data, const Value* found) {
    const Value* slots = arrayMember(found, "slots");
    if (!slots)
        return;
    data.slots.reserve(slots->Size());
    static constexpr std::array<std::string_view, 4> names = {"name", "bone", "attachment", "color"};
    for (const Value& slot : slots->GetArray()) {
        if (!slot.IsObject())
            bad("a slot is not an object");
        const auto [name, bone, attachment, tint] = jsonMembers(slot, names);
        SlotData s;
        const auto slotName = textView(name, "name");
        const auto boneName = textView(bone, "bone");
        if (!slotName || !boneName)
            bad("a slot has no name or bone");
        s.name = *slotName;
        // The slot keeps an index, so the bones must be complete before this runs and must keep
        // their order afterwards.
        s.bone = findByName(data.bones, *boneName);
        if (s.bone < 0)
            bad("slot " + s.name + " names an unknown bone: " + std::string(*boneName));
        // The name is not checked against the skin, which is read only after the slots.
        s.attachment = textView(attachment, "attachment").value_or("");
        s.color = color(tint);
        data.slots.push_back(std::move(s));
    }
}

void readSkinAttachments(SkeletonData& data, const Value& attachments, float scale) {
    if (!attachments.IsObject())
        bad("skin attachments are not an object");
    static constexpr std::array<std::string_view, 10> names = {
        "type", "path", "name", "x", "y", "rotation", "scaleX", "scaleY", "width", "height"};
    for (auto& slotEntry : attachments.GetObject()) {
        // data.skin runs parallel to data.slots, so one index serves both; readSkins() has sized
        // it before this call.
        int slot = findByName(data.slots, nameOf(slotEntry.name));
        if (slot < 0)
            bad("the skin names an unknown slot: " + std::string(nameOf(slotEntry.name)));
        if (!slotEntry.value.IsObject())
            bad("skin slot " + std::string(nameOf(slotEntry.name)) + " is not an object");
        for (auto& entry : slotEntry.value.GetObject()) {
            const Value& a = entry.value;
            if (!a.IsObject())
                bad("attachment " + std::string(nameOf(entry.name)) + " is not an object");
            const auto [type, path, name, x, y, rotation, scaleX, scaleY, width, height] =
                jsonMembers(a, names);
            // An attachment without a type counts as a region. Other types are left before their
            // numbers are read, so values in them cannot fail the load.
            if (textView(type, "type").value_or("region") != "region")
                continue; // meshes, bounding boxes and the like are not drawn by this runtime
            RegionAttachmentData r;
            r.name = nameOf(entry.name);
            const auto pathText = textView(path, "path");
            const auto nameText = textView(name, "name");
            // The atlas region comes from the path, else the name, else the attachment's own key.
            // An attachment keyed "head" with the path "hero/head" is stored under "head" with the
            // region "hero/head".
            r.region = pathText ? std::string(*pathText) : nameText ? std::string(*nameText) : r.name;
            r.x = number(x, "x", 0) * scale;
            r.y = number(y, "y", 0) * scale;
            r.rotation = number(rotation, "rotation", 0);
            r.scaleX = number(scaleX, "scaleX", 1);
            r.scaleY = number(scaleY, "scaleY", 1);
            // A missing size counts as 32 before scaling, so at scale 0.5 it becomes 16.
            r.width = number(width, "width", 32) * scale;
            r.height = number(height, "height", 32) * scale;
            // The key is copied out first because `r`, which holds the name, is moved in the same
            // call. A later attachment with the same slot and name replaces the earlier one.
            std::string key = r.name;
            data.skin[slot].insert_or_assign(std::move(key), std::move(r));
        }
    }
}

void readSkins(SkeletonData& data, const Value* found, float scale) {
    // Sized even when there are no skins, so each slot index is valid in data.skin and a lookup
    // meets an empty map.
    data.skin.assign(data.slots.size(), {});
    const Value* skins = given(found);
    if (!skins)
        return;
    // Spine 3.8 writes an array of named skins; an object keyed by skin name is accepted too. In
    // both forms only the default skin is read.
    if (skins->IsArray()) {
        static constexpr std::array<std::string_view, 2> names = {"name", "attachments"};
        for (const Value& skin : skins->GetArray()) {
            if (!skin.IsObject())
                bad("a skin is not an object");
            const auto [name, attachments] = jsonMembers(skin, names);
            if (textView(name, "name").value_or("") != "default")
                continue;
            if (const Value* object = objectMember(attachments, "attachments"))
                readSkinAttachments(data, *object, scale);
        }
    } else if (skins->IsObject()) {
        static constexpr std::array<std::string_view, 1> names = {"default"};
        if (const Value* skin = objectMember(jsonMembers(*skins, names)[0], "default"))
            readSkinAttachments(data, *skin, scale);
    } else {
        bad("\"skins\" is neither an array nor an object");
    }
}

// Needs the finished bones and slots, since the result refers to them by index. Key times are kept
// as written; the scale applies to translations only.
AnimationData readAnimation(const SkeletonData& data, std::string_view name, const Value& animation,
                            float scale) {
    if (!animation.IsObject())
        bad("animation " + std::string(name) + " is not an object");
    AnimationData anim;
    anim.name = name;
    static constexpr std::array<std::string_view, 2> names = {"bones", "slots"};
    const auto [boneTimelines, slotTimelines] = jsonMembers(animation, names);
    if (const Value* bones = objectMember(boneTimelines, "bones")) {
        anim.bones.reserve(bones->MemberCount());
        for (auto& entry : bones->GetObject()) {
            BoneTimeline timeline;
            timeline.bone = findByName(data.bones, nameOf(entry.name));
            // An unknown name fails the whole load instead of dropping the timeline, so stored
            // indices can be used without a check.
            if (timeline.bone < 0)
                bad("animation " + anim.name + " names an unknown bone: " + std::string(nameOf(entry.name)));
            if (!entry.value.IsObject())
                bad("animation " + anim.name + ": bone timelines are not an object");
            for (auto& kind : entry.value.GetObject()) {
                const std::string_view k = nameOf(kind.name);
                // The arguments carry the units: an angle has one value and no scaling, a
                // translation is a length and takes the load scale, and a scale factor defaults to
                // 1 where the others default to 0. Kinds not named here are passed over.
                if (k == "rotate")
                    timeline.rotate = curveKeys(kind.value, "angle", nullptr, 0, 1, anim.duration);
                else if (k == "translate")
                    timeline.translate = curveKeys(kind.value, "x", "y", 0, scale, anim.duration);
                else if (k == "scale")
                    timeline.scale = curveKeys(kind.value, "x", "y", 1, 1, anim.duration);
            }
            anim.bones.push_back(std::move(timeline));
        }
    }
    if (const Value* slots = objectMember(slotTimelines, "slots")) {
        static constexpr std::array<std::string_view, 1> timelineNames = {"attachment"};
        static constexpr std::array<std::string_view, 2> keyNames = {"time", "name"};
        for (auto& entry : slots->GetObject()) {
            SlotTimeline timeline;
            timeline.slot = findByName(data.slots, nameOf(entry.name));
            if (timeline.slot < 0)
                bad("animation " + anim.name + " names an unknown slot: " + std::string(nameOf(entry.name)));
            if (!entry.value.IsObject())
                bad("animation " + anim.name + ": slot timelines are not an object");
            // A slot without an attachment timeline, such as one that only changes colour, gets no
            // entry in anim.slots.
            const Value* keys = arrayMember(jsonMembers(entry.value, timelineNames)[0], "attachment");
            if (!keys)
                continue;
            timeline.attachment.reserve(keys->Size());
            for (const Value& key : keys->GetArray()) {
                if (!key.IsObject())
                    bad("a key is not an object");
                const auto [time, attachment] = jsonMembers(key, keyNames);
                // A null or absent name gives an empty optional. The key is still stored, because
                // a change to no name is not the same as no change.
                AttachmentKey k{number(time, "time", 0), text(attachment, "name")};
                if (k.time < 0)
                    bad("a key time is negative");
                // Attachment keys extend the duration just as bone keys do, so an animation that
                // only swaps attachments still has a length.
                anim.duration = std::max(anim.duration, k.time);
                timeline.attachment.push_back(std::move(k));
            }
            sortByTime(timeline.attachment);
            anim.slots.push_back(std::move(timeline));
        }
    }
    // Other timelines (events, draw order, colour, meshes) are not played by this runtime.
    return anim;
}

} // namespace

// Scans the text once without recursion, counting open brackets outside strings. With maxDepth 2,
// {"a":[1]} reaches 2 and passes, while [[[ fails at the third bracket. This is no syntax check:
// unbalanced brackets can pass and are left to the parser.
bool jsonNestingWithin(const std::string& json, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        if (c == '\0')
            return true; // the parser reads no further than a NUL byte
        if (inString) {
            // Skipping the escaped character keeps \" from ending the string, which would make
            // brackets in the rest of the text count.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Gives a complete skeleton or null, with nothing partly filled in between. `error` may be null
// and is written only on failure.
std::unique_ptr<SkeletonData> SkeletonData::parse(const std::string& json, float scale, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<SkeletonData> {
        if (error)
            *error = why;
        return nullptr;
    };
    // NaN <= 0 is false, so the comparison alone would let NaN through.
    if (!std::isfinite(scale) || scale <= 0)
        return fail("the scale is not a positive number");
    // The nesting is checked before parsing, so the parse (iterative: on the heap, not the stack) never
    // builds a deeper tree than the reader below walks.
    if (!jsonNestingWithin(json, MAX_NESTING))
        return fail("nested deeper than " + std::to_string(MAX_NESTING) + " levels");
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (doc.HasParseError())
        return fail(std::string("not JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()) +
                    " at offset " + std::to_string(doc.GetErrorOffset()));
    if (!doc.IsObject())
        return fail("the top level is not an object");
    auto data = std::make_unique<SkeletonData>();
    try {
        static constexpr std::array<std::string_view, 5> names = {"skeleton", "bones", "slots", "skins",
                                                                  "animations"};
        const auto [skeletonMember, bones, slots, skins, animationsMember] = jsonMembers(doc, names);
        if (const Value* skeleton = objectMember(skeletonMember, "skeleton")) {
            static constexpr std::array<std::string_view, 2> sizeNames = {"width", "height"};
            const auto [width, height] = jsonMembers(*skeleton, sizeNames);
            // The stated size is scaled like the bones; a file without one gives 0.
            data->width = number(width, "width", 0) * scale;
            data->height = number(height, "height", 0) * scale;
        }
        // This order must stay: slots look up bones, skins look up slots, and animations look up
        // both.
        readBones(*data, bones, scale);
        readSlots(*data, slots);
        readSkins(*data, skins, scale);
        if (const Value* animations = objectMember(animationsMember, "animations")) {
            data->animations.reserve(animations->MemberCount());
            for (auto& entry : animations->GetObject())
                data->animations.push_back(readAnimation(*data, nameOf(entry.name), entry.value, scale));
        }
    } catch (const BadSkeleton& e) {
        // Only the readers' own exception is caught; others, such as a failed allocation, go on to
        // the caller. The half-filled data is freed when the function returns.
        return fail(e.why);
    }
    return data;
}

// Gives -1 for an unknown name, which callers must test before using it as an index.
int SkeletonData::findBone(const std::string& name) const {
    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (bones[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

int SkeletonData::findSlot(const std::string& name) const {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

// The pointer leads into the animations vector, so it holds only while that vector is unchanged; a
// TrackEntry keeps such a pointer for as long as it exists. Of two animations with one name the
// first is found.
const AnimationData* SkeletonData::findAnimation(const std::string& name) const {
    for (const AnimationData& animation : animations) {
        if (animation.name == name)
            return &animation;
    }
    return nullptr;
}

const RegionAttachmentData* SkeletonData::findAttachment(int slot, const std::string& name) const {
    // The range check lets the -1 of a failed findSlot() be passed straight in and answered with
    // null.
    if (slot < 0 || slot >= static_cast<int>(skin.size()))
        return nullptr;
    auto it = skin[slot].find(name);
    return it == skin[slot].end() ? nullptr : &it->second;
}

} // namespace engine
