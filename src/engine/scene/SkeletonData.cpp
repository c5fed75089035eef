#include "engine/scene/SkeletonData.hpp"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace engine {
namespace {

using Value = rapidjson::Value;

// Thrown only inside this file, to leave a deep parse in one step; parse() turns it into an error text.
struct BadSkeleton {
    std::string why;
};

[[noreturn]] void bad(const std::string& why) {
    throw BadSkeleton{why};
}

float number(const Value& object, const char* key, float fallback) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || it->value.IsNull())
        return fallback;
    if (!it->value.IsNumber())
        bad(std::string("\"") + key + "\" is not a number");
    float value = static_cast<float>(it->value.GetDouble());
    if (!std::isfinite(value))
        bad(std::string("\"") + key + "\" is out of range");
    return value;
}

// A string member; nothing when absent or null.
std::optional<std::string> text(const Value& object, const char* key) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || it->value.IsNull())
        return std::nullopt;
    if (!it->value.IsString())
        bad(std::string("\"") + key + "\" is not a string");
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

// The same without a copy, for texts that are only compared or chosen from.
std::optional<std::string_view> textView(const Value& object, const char* key) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || it->value.IsNull())
        return std::nullopt;
    if (!it->value.IsString())
        bad(std::string("\"") + key + "\" is not a string");
    return std::string_view(it->value.GetString(), it->value.GetStringLength());
}

const Value* member(const Value& object, const char* key, bool (Value::*isType)() const,
                    const char* typeName) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || it->value.IsNull())
        return nullptr;
    if (!(it->value.*isType)())
        bad(std::string("\"") + key + "\" is not " + typeName);
    return &it->value;
}

const Value* objectMember(const Value& o, const char* key) {
    return member(o, key, &Value::IsObject, "an object");
}
const Value* arrayMember(const Value& o, const char* key) {
    return member(o, key, &Value::IsArray, "an array");
}

std::string nameOf(const Value& key) {
    return std::string(key.GetString(), key.GetStringLength());
}

// "RRGGBBAA" (or "RRGGBB") into a colour; white when absent.
Color4B color(const Value& object) {
    auto hex = text(object, "color");
    if (!hex)
        return {};
    if (hex->size() != 8 && hex->size() != 6)
        bad("\"color\" is not RRGGBBAA");
    uint8_t parts[4] = {255, 255, 255, 255};
    for (std::size_t i = 0; i < hex->size() / 2; ++i) {
        int value = 0;
        for (char c : hex->substr(i * 2, 2)) {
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

std::vector<CurveKey> curveKeys(const Value& keys, const char* a, const char* b, float fallback, float scale,
                                float& duration) {
    if (!keys.IsArray())
        bad("a timeline is not an array");
    std::vector<CurveKey> out;
    out.reserve(keys.Size());
    for (const Value& key : keys.GetArray()) {
        if (!key.IsObject())
            bad("a key is not an object");
        CurveKey k;
        k.time = number(key, "time", 0);
        k.a = number(key, a, fallback) * scale;
        k.b = b ? number(key, b, fallback) * scale : 0;
        auto curve = key.FindMember("curve");
        k.stepped = curve != key.MemberEnd() && curve->value.IsString() &&
                    std::string_view(curve->value.GetString()) == "stepped";
        if (k.time < 0)
            bad("a key time is negative");
        duration = std::max(duration, k.time);
        out.push_back(k);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const CurveKey& x, const CurveKey& y) { return x.time < y.time; });
    return out;
}

void readBones(SkeletonData& data, const Value& root, float scale) {
    const Value* bones = arrayMember(root, "bones");
    if (!bones || bones->Empty())
        bad("no bones");
    for (const Value& bone : bones->GetArray()) {
        if (!bone.IsObject())
            bad("a bone is not an object");
        BoneData b;
        auto name = text(bone, "name");
        if (!name)
            bad("a bone has no name");
        b.name = *name;
        if (data.findBone(b.name) >= 0)
            bad("bone " + b.name + " is listed twice");
        if (auto parent = text(bone, "parent")) {
            b.parent = data.findBone(*parent);
            if (b.parent < 0)
                bad("bone " + b.name + " names a parent not listed before it: " + *parent);
        }
        b.x = number(bone, "x", 0) * scale;
        b.y = number(bone, "y", 0) * scale;
        b.rotation = number(bone, "rotation", 0);
        b.scaleX = number(bone, "scaleX", 1);
        b.scaleY = number(bone, "scaleY", 1);
        b.length = number(bone, "length", 0) * scale;
        data.bones.push_back(b);
    }
}

void readSlots(SkeletonData& data, const Value& root) {
    const Value* slots = arrayMember(root, "slots");
    if (!slots)
        return;
    for (const Value& slot : slots->GetArray()) {
        if (!slot.IsObject())
            bad("a slot is not an object");
        SlotData s;
        auto name = text(slot, "name");
        auto bone = text(slot, "bone");
        if (!name || !bone)
            bad("a slot has no name or bone");
        s.name = *name;
        s.bone = data.findBone(*bone);
        if (s.bone < 0)
            bad("slot " + s.name + " names an unknown bone: " + *bone);
        s.attachment = text(slot, "attachment").value_or("");
        s.color = color(slot);
        data.slots.push_back(s);
    }
}

void readSkinAttachments(SkeletonData& data, const Value& attachments, float scale) {
    if (!attachments.IsObject())
        bad("skin attachments are not an object");
    for (auto& slotEntry : attachments.GetObject()) {
        int slot = data.findSlot(nameOf(slotEntry.name));
        if (slot < 0)
            bad("the skin names an unknown slot: " + nameOf(slotEntry.name));
        if (!slotEntry.value.IsObject())
            bad("skin slot " + nameOf(slotEntry.name) + " is not an object");
        for (auto& entry : slotEntry.value.GetObject()) {
            const Value& a = entry.value;
            if (!a.IsObject())
                bad("attachment " + nameOf(entry.name) + " is not an object");
            if (textView(a, "type").value_or("region") != "region")
                continue; // meshes, bounding boxes and the like are not drawn by this runtime
            RegionAttachmentData r;
            r.name = nameOf(entry.name);
            const auto path = textView(a, "path");
            const auto name = textView(a, "name");
            r.region = path ? std::string(*path) : name ? std::string(*name) : r.name;
            r.x = number(a, "x", 0) * scale;
            r.y = number(a, "y", 0) * scale;
            r.rotation = number(a, "rotation", 0);
            r.scaleX = number(a, "scaleX", 1);
            r.scaleY = number(a, "scaleY", 1);
            r.width = number(a, "width", 32) * scale;
            r.height = number(a, "height", 32) * scale;
            std::string key = r.name;
            data.skin[slot].insert_or_assign(std::move(key), std::move(r));
        }
    }
}

void readSkins(SkeletonData& data, const Value& root, float scale) {
    data.skin.assign(data.slots.size(), {});
    auto it = root.FindMember("skins");
    if (it == root.MemberEnd() || it->value.IsNull())
        return;
    const Value& skins = it->value;
    if (skins.IsArray()) {
        for (const Value& skin : skins.GetArray()) {
            if (!skin.IsObject())
                bad("a skin is not an object");
            if (text(skin, "name").value_or("") != "default")
                continue;
            if (const Value* attachments = objectMember(skin, "attachments"))
                readSkinAttachments(data, *attachments, scale);
        }
    } else if (skins.IsObject()) {
        if (const Value* skin = objectMember(skins, "default"))
            readSkinAttachments(data, *skin, scale);
    } else {
        bad("\"skins\" is neither an array nor an object");
    }
}

AnimationData readAnimation(const SkeletonData& data, const std::string& name, const Value& animation,
                            float scale) {
    if (!animation.IsObject())
        bad("animation " + name + " is not an object");
    AnimationData anim;
    anim.name = name;
    if (const Value* bones = objectMember(animation, "bones")) {
        for (auto& entry : bones->GetObject()) {
            BoneTimeline timeline;
            timeline.bone = data.findBone(nameOf(entry.name));
            if (timeline.bone < 0)
                bad("animation " + name + " names an unknown bone: " + nameOf(entry.name));
            if (!entry.value.IsObject())
                bad("animation " + name + ": bone timelines are not an object");
            for (auto& kind : entry.value.GetObject()) {
                const std::string_view k(kind.name.GetString(), kind.name.GetStringLength());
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
    if (const Value* slots = objectMember(animation, "slots")) {
        for (auto& entry : slots->GetObject()) {
            SlotTimeline timeline;
            timeline.slot = data.findSlot(nameOf(entry.name));
            if (timeline.slot < 0)
                bad("animation " + name + " names an unknown slot: " + nameOf(entry.name));
            if (!entry.value.IsObject())
                bad("animation " + name + ": slot timelines are not an object");
            const Value* keys = arrayMember(entry.value, "attachment");
            if (!keys)
                continue;
            timeline.attachment.reserve(keys->Size());
            for (const Value& key : keys->GetArray()) {
                if (!key.IsObject())
                    bad("a key is not an object");
                AttachmentKey k{number(key, "time", 0), text(key, "name")};
                if (k.time < 0)
                    bad("a key time is negative");
                anim.duration = std::max(anim.duration, k.time);
                timeline.attachment.push_back(std::move(k));
            }
            std::stable_sort(timeline.attachment.begin(), timeline.attachment.end(),
                             [](const AttachmentKey& x, const AttachmentKey& y) { return x.time < y.time; });
            anim.slots.push_back(std::move(timeline));
        }
    }
    // Other timelines (events, draw order, colour, meshes) are not played by this runtime.
    return anim;
}

// Hands the parser's events to the document, refusing to open more than MAX_NESTING levels: so the fast
// recursive parser never recurses deeper than that, whatever the file holds.
struct NestingLimitedBuilder {
    rapidjson::Document& doc;
    int depth = 0;

    bool Null() { return doc.Null(); }
    bool Bool(bool b) { return doc.Bool(b); }
    bool Int(int i) { return doc.Int(i); }
    bool Uint(unsigned i) { return doc.Uint(i); }
    bool Int64(int64_t i) { return doc.Int64(i); }
    bool Uint64(uint64_t i) { return doc.Uint64(i); }
    bool Double(double d) { return doc.Double(d); }
    bool RawNumber(const char* str, rapidjson::SizeType length, bool copy) {
        return doc.RawNumber(str, length, copy);
    }
    bool String(const char* str, rapidjson::SizeType length, bool copy) {
        return doc.String(str, length, copy);
    }
    bool Key(const char* str, rapidjson::SizeType length, bool copy) { return doc.Key(str, length, copy); }
    bool StartObject() { return ++depth <= SkeletonData::MAX_NESTING && doc.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --depth;
        return doc.EndObject(members);
    }
    bool StartArray() { return ++depth <= SkeletonData::MAX_NESTING && doc.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --depth;
        return doc.EndArray(elements);
    }
};

// The document of a well-formed file nested at most MAX_NESTING levels, in one pass; false for any other
// text (which the caller then examines for its error).
bool buildWithinNesting(const std::string& json, rapidjson::Document& doc) {
    bool built = false;
    auto generate = [&](rapidjson::Document& target) {
        NestingLimitedBuilder builder{target};
        rapidjson::MemoryStream bytes(json.data(), json.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(bytes);
        rapidjson::Reader reader;
        built = !reader.Parse(input, builder).IsError();
        return built;
    };
    doc.Populate(generate);
    return built;
}

} // namespace

bool jsonNestingWithin(const std::string& json, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        if (inString) {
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

std::unique_ptr<SkeletonData> SkeletonData::parse(const std::string& json, float scale, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<SkeletonData> {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!std::isfinite(scale) || scale <= 0)
        return fail("the scale is not a positive number");
    // One pass for the usual well-formed file; a refused one is read again the careful way for its error.
    rapidjson::Document doc;
    if (!buildWithinNesting(json, doc)) {
        if (!jsonNestingWithin(json, MAX_NESTING))
            return fail("nested deeper than " + std::to_string(MAX_NESTING) + " levels");
        doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
        if (doc.HasParseError())
            return fail(std::string("not JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()) +
                        " at offset " + std::to_string(doc.GetErrorOffset()));
    }
    if (!doc.IsObject())
        return fail("the top level is not an object");
    auto data = std::make_unique<SkeletonData>();
    try {
        if (const Value* skeleton = objectMember(doc, "skeleton")) {
            data->width = number(*skeleton, "width", 0) * scale;
            data->height = number(*skeleton, "height", 0) * scale;
        }
        readBones(*data, doc, scale);
        readSlots(*data, doc);
        readSkins(*data, doc, scale);
        if (const Value* animations = objectMember(doc, "animations")) {
            for (auto& entry : animations->GetObject())
                data->animations.push_back(readAnimation(*data, nameOf(entry.name), entry.value, scale));
        }
    } catch (const BadSkeleton& e) {
        return fail(e.why);
    }
    return data;
}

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

const AnimationData* SkeletonData::findAnimation(const std::string& name) const {
    for (const AnimationData& animation : animations) {
        if (animation.name == name)
            return &animation;
    }
    return nullptr;
}

const RegionAttachmentData* SkeletonData::findAttachment(int slot, const std::string& name) const {
    if (slot < 0 || slot >= static_cast<int>(skin.size()))
        return nullptr;
    auto it = skin[slot].find(name);
    return it == skin[slot].end() ? nullptr : &it->second;
}

} // namespace engine
