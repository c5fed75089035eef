// How the skeleton reader reads the members of a file: which of a repeated name counts, texts with escapes
// and marks, key order, and the error texts of files it refuses.
#include "engine/scene/SkeletonData.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace engine;

namespace {

// Uses EXPECT because a function that returns a value cannot use ASSERT. It can therefore return
// null after a failure, and callers have to check before they dereference the result.
std::unique_ptr<SkeletonData> parseOk(const std::string& json, float scale = 1.0f) {
    std::string error;
    auto data = SkeletonData::parse(json, scale, &error);
    EXPECT_NE(data, nullptr) << error << "\n" << json;
    return data;
}

TEST(SkeletonJsonMembers, TheFirstOfARepeatedNameCountsAndNullIsAbsent) {
    // Several of the repeats have a type that would be refused if it were read, such as "x":
    // "ignored" or the second "bones". That the file parses at all shows that later repeats are
    // skipped without being checked.
    const char* json = R"({
     "bones": [{"name": "root", "x": 3, "x": "ignored", "y": null, "y": 7, "scaleX": 2, "scaleX": 5},
               {"name": "arm", "name": "leg", "parent": "root"}],
     "bones": "not read",
     "slots": [{"name": "s", "bone": "arm", "attachment": "a", "attachment": "b", "color": "ff000080"}],
     "skins": [{"name": "default", "name": "other",
                "attachments": {"s": {"a": {"width": 10, "width": 99, "path": "p", "path": 1},
                                      "a": {"width": 20}}}}],
     "animations": {"go": {"bones": {"arm": {"rotate": [{"time": 1, "time": 5, "angle": 9, "angle": 1}]}},
                           "slots": {"s": {"attachment": [{"time": 2, "name": "b", "name": "c"}],
                                           "attachment": 7}}}}
    })";
    auto data = parseOk(json, 2.0f);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->bones.size(), 2u);
    // The first x, 3, times the scale of 2. Lengths are scaled, but factors are not: scaleX below
    // stays 2.
    EXPECT_FLOAT_EQ(data->bones[0].x, 6);
    EXPECT_FLOAT_EQ(data->bones[0].y, 0) << "a null first member means absent";
    EXPECT_FLOAT_EQ(data->bones[0].scaleX, 2);
    // The slot and the animation refer to "arm", so they resolve only if the first name was taken.
    EXPECT_EQ(data->bones[1].name, "arm");
    ASSERT_EQ(data->slots.size(), 1u);
    EXPECT_EQ(data->slots[0].attachment, "a");
    // The last two of the eight digits are the alpha: 80 in hexadecimal, or 128.
    EXPECT_EQ(data->slots[0].color.a, 0x80);
    // A repeated attachment name: the last attachment replaces the earlier one, read by the same rules.
    const RegionAttachmentData* a = data->findAttachment(0, "a");
    ASSERT_NE(a, nullptr);
    // 20 from the second "a", times 2. Attachment names are the exception to the first-one rule,
    // while the members inside each attachment still follow it.
    EXPECT_FLOAT_EQ(a->width, 40);
    // The replacing attachment has no "path", so the region falls back to the attachment's name.
    // The "p" of the replaced one must not leak through.
    EXPECT_EQ(a->region, "a");
    ASSERT_EQ(data->animations.size(), 1u);
    const AnimationData& go = data->animations[0];
    ASSERT_EQ(go.bones.size(), 1u);
    ASSERT_EQ(go.bones[0].rotate.size(), 1u);
    EXPECT_FLOAT_EQ(go.bones[0].rotate[0].time, 1);
    EXPECT_FLOAT_EQ(go.bones[0].rotate[0].a, 9);
    ASSERT_EQ(go.slots.size(), 1u);
    ASSERT_EQ(go.slots[0].attachment.size(), 1u);
    EXPECT_EQ(go.slots[0].attachment[0].name, "b");
    // The latest key of any timeline sets the duration: the attachment key at 2, not the rotate
    // key at 1.
    EXPECT_FLOAT_EQ(go.duration, 2);
}

TEST(SkeletonJsonMembers, EscapedTextsAndAByteOrderMarkReadAsPlainOnes) {
    const std::string plain = R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root"}],
        "slots": [{"name": "s", "bone": "arm", "attachment": "a"}],
        "skins": [{"name": "default", "attachments": {"s": {"a": {"width": 4}}}}],
        "animations": {"go": {"bones": {"arm": {"scale": [{"time": 0, "curve": "stepped"}, {"time": 1}]}}}}})";
    const std::string escaped = R"({"bones": [{"name": "r\u006fot"}, {"name": "arm", "parent": "ro\u006ft"}],
        "slots": [{"name": "\u0073", "bone": "arm", "attachment": "\u0061"}],
        "skins": [{"name": "def\u0061ult", "attachments": {"s": {"a": {"width": 4, "type": "regi\u006fn"}}}}],
        "animations": {"go": {"bones": {"arm": {"scale": [{"time": 0, "curve": "st\u0065pped"}, {"time": 1}]}}}}})";
    for (const std::string& json : {plain, escaped, "\xEF\xBB\xBF" + plain, "\xEF\xBB\xBF" + escaped}) {
        auto data = parseOk(json);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->bones[0].name, "root");
        // The two names escape different letters of "root", so the parent is found only if decoded
        // texts are compared.
        EXPECT_EQ(data->bones[1].parent, 0);
        EXPECT_EQ(data->slots[0].name, "s");
        EXPECT_NE(data->findAttachment(0, "a"), nullptr);
        ASSERT_EQ(data->animations[0].bones[0].scale.size(), 2u);
        EXPECT_TRUE(data->animations[0].bones[0].scale[0].stepped);
    }
    // A name holding an escaped zero byte keeps its whole length; a curve is "stepped" up to such a byte.
    auto data = parseOk(R"({"bones": [{"name": "a\u0000b"}, {"name": "c", "parent": "a\u0000b"}],
        "animations": {"go": {"bones": {"c": {"rotate": [{"curve": "stepped\u0000x"}]}}}}})");
    ASSERT_NE(data, nullptr);
    // The length is given because the constructor would otherwise stop at the zero byte and expect
    // just "a".
    EXPECT_EQ(data->bones[0].name, std::string("a\0b", 3));
    EXPECT_EQ(data->bones[1].parent, 0);
    EXPECT_TRUE(data->animations[0].bones[0].rotate[0].stepped);
}

TEST(SkeletonJsonMembers, KeysAreOrderedByTimeKeepingTheFileOrderOfEqualTimes) {
    auto data = parseOk(R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
        "animations": {"go": {
          "bones": {"root": {"rotate": [{"time": 2, "angle": 1}, {"time": 1, "angle": 2}, {"time": 2, "angle": 3},
                                        {"time": 0, "angle": 4}]}},
          "slots": {"s": {"attachment": [{"time": 3, "name": "x"}, {"time": 1, "name": "y"}, {"time": 3}]}}}}})");
    ASSERT_NE(data, nullptr);
    const AnimationData& go = data->animations[0];
    std::vector<float> angles;
    for (const CurveKey& key : go.bones[0].rotate)
        angles.push_back(key.a);
    // The times 2, 1, 2, 0 carry the angles 1, 2, 3, 4. Sorted by time that gives 4, 2 and then 1
    // before 3, the file order of the two keys at 2, so the sort has to be stable.
    EXPECT_EQ(angles, (std::vector<float>{4, 2, 1, 3}));
    const auto& keys = go.slots[0].attachment;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].name, "y");
    EXPECT_EQ(keys[1].name, "x");
    // A key without a name is kept as "show nothing", and it stays behind the "x" key of the same
    // time.
    EXPECT_EQ(keys[2].name, std::nullopt);
    EXPECT_FLOAT_EQ(go.duration, 3);
}

// Pins the exact texts and, where a file has two faults, which one is reported: skeleton before
// bones, a slot's bone before its color, bone timelines before the slots of an animation.
// Reordering the reader's checks changes these results.
TEST(SkeletonJsonMembers, RefusedFilesGiveTheirErrorText) {
    // One array more than the limit of 256, and the object around them adds another level.
    const std::string deep = std::string(257, '[') + std::string(257, ']');
    // Offsets count bytes from the start of the input. In the first case 29 is the end of the
    // text; in the second the x stands at 10, plus 3 for the byte order mark. 1e39 is a valid
    // double but lies beyond the largest float, about 3.4e38.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"bones": [ {"name": "root"} )",
         "not JSON: Missing a comma or ']' after an array element. at offset 29"},
        {"\xEF\xBB\xBF{\"bones\": x}", "not JSON: Invalid value. at offset 13"},
        {"{\"skeleton\": " + deep + "}", "nested deeper than 256 levels"},
        {"[1]", "the top level is not an object"},
        {R"({"bones": {}})", "\"bones\" is not an array"},
        {R"({"skeleton": {"width": "wide"}, "bones": 1})", "\"width\" is not a number"},
        {R"({"bones": [{"name": "root", "x": 1e39}]})", "\"x\" is out of range"},
        {R"({"bones": [{"name": 5, "parent": 5}]})", "\"name\" is not a string"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": 1, "color": 1}]})",
         "\"bone\" is not a string"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a", "color": "ff00zz00"}]})",
         "\"color\" is not hexadecimal"},
        {R"({"bones": [{"name": "a"}, {"name": "a"}]})", "bone a is listed twice"},
        {R"({"bones": [{"name": "a"}], "skins": [{"name": "default", "attachments": {"t": {}}}]})",
         "the skin names an unknown slot: t"},
        {R"({"bones": [{"name": "a"}], "animations": {"go": {"bones": {"a": {"rotate": [{"time": -1}]}},
             "slots": 3}}})",
         "a key time is negative"},
        {R"({"bones": [{"name": "a"}], "animations": {"go": {"bones": {}, "slots": 3}}})",
         "\"slots\" is not an object"},
    };
    for (const auto& [json, why] : cases) {
        std::string error;
        // A refused file gives no data at all, not a partly filled object.
        EXPECT_EQ(SkeletonData::parse(json, 1.0f, &error), nullptr) << json;
        EXPECT_EQ(error, why) << json;
    }
}

} // namespace
