/*
 * Exercises the Skeleton node on a small rig whose poses can be worked out by hand: a root, a body
 * and an arm, with three slots and three short animations. The fixture writes the rig, its atlas
 * and a painted page into a temporary directory, and the tests load them, move time forward and
 * compare bone poses, attachment names, quads and drawn pixels. Animation tracks drive the pose on
 * each update and report their ends to a listener. Other tests cover refused files, which give an
 * empty but usable node, and the way the scene's scheduler drives or pauses the animation.
 */
#include "engine/scene/Skeleton.hpp"

#include "engine/base/JsonWriter.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Scene.hpp"
#include "support/Harness.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <fstream>

using namespace engine;

namespace {

// root -> body (0, 100) -> arm (50, 0, turned 90); slots body, eyes, arm in that draw order.
const char* const SKELETON_JSON = R"({
 "skeleton": {"spine": "3.8.99", "width": 300, "height": 400},
 "bones": [{"name": "root"},
           {"name": "body", "parent": "root", "y": 100},
           {"name": "arm", "parent": "body", "x": 50, "rotation": 90}],
 "slots": [{"name": "body", "bone": "body", "attachment": "body"},
           {"name": "eyes", "bone": "body", "attachment": "eyes_open"},
           {"name": "arm", "bone": "arm", "attachment": "arm"}],
 "skins": [{"name": "default", "attachments": {
    "body": {"body": {"width": 200, "height": 300}},
    "eyes": {"eyes_open": {"y": 50, "width": 40, "height": 20},
             "eyes_closed": {"y": 50, "width": 40, "height": 20, "path": "eyes_shut"}},
    "arm": {"arm": {"x": 10, "rotation": 90, "width": 20, "height": 60}}}}],
 "animations": {
  "wave": {"bones": {"arm": {"rotate": [{"angle": 0}, {"time": 0.5, "angle": 40}, {"time": 1, "angle": 0}]},
                     "body": {"translate": [{"time": 0}, {"time": 1, "x": 10, "y": -20}]}}},
  "wrap": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 10}, {"time": 1, "angle": 350}]}}},
  "blink": {"bones": {"body": {"scale": [{"time": 0, "curve": "stepped"}, {"time": 1, "x": 2, "y": 3}]}},
            "slots": {"eyes": {"attachment": [{"time": 0.2, "name": "eyes_closed"}, {"time": 0.4, "name": null},
                                              {"time": 0.6, "name": "eyes_open"}]}}}
 }
})";

// eyes_open is stored turned, so its 16 by 8 picture covers 8 by 16 page pixels from (32, 0).
// Texture coordinates in the tests are page pixels divided by 64. The last two regions leave out
// "orig" and "offset", which must be optional.
const char* const ATLAS = R"(
tiny.png
size: 64,64
format: RGBA8888
filter: Linear,Linear
repeat: none
body
  rotate: false
  xy: 0, 0
  size: 32, 48
  orig: 32, 48
  offset: 0, 0
  index: -1
eyes_open
  rotate: true
  xy: 32, 0
  size: 16, 8
  orig: 16, 8
  offset: 0, 0
  index: -1
eyes_shut
  rotate: false
  xy: 32, 16
  size: 16, 8
  index: -1
arm
  rotate: false
  xy: 48, 16
  size: 8, 24
  index: -1
)";

// Rewrites the files for each test, so a test may add broken ones beside them without affecting
// the next.
class SkeletonTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        write("tiny.json", SKELETON_JSON);
        write("tiny.atlas", ATLAS);
        SDL_Surface* page = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(page, nullptr, SDL_MapRGBA(page->format, 255, 0, 0, 255));
        // Wider than the 8 by 16 pixels the region uses, so filtering at its right edge still
        // finds green. It ends at y = 16, where eyes_shut begins.
        SDL_Rect eyes{32, 0, 16, 16}; // the eyes region is green, everything else red
        SDL_FillRect(page, &eyes, SDL_MapRGBA(page->format, 0, 255, 0, 255));
        IMG_SavePNG(page, (tempDir() + "tiny.png").c_str());
        SDL_FreeSurface(page);
    }
    void write(const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before anything loads it. Binary mode keeps the newlines as they are.
        std::ofstream(tempDir() + name, std::ios::binary) << text;
    }
    Skeleton* load(const std::string& json = "tiny.json", const std::string& atlas = "tiny.atlas") {
        return Skeleton::createWithJsonFile(tempDir() + json, tempDir() + atlas);
    }
    // writeDumpFields writes only members, so the enclosing object has to be opened and closed
    // here.
    static std::string dump(const Skeleton& skeleton) {
        JsonWriter out;
        out.beginObject();
        skeleton.writeDumpFields(out);
        out.endObject();
        return out.str();
    }
};

void expectNear(const Vec2& actual, const Vec2& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
}

TEST_F(SkeletonTest, LoadsSetupPoseQuadsAndRegions) {
    Skeleton* skeleton = load();
    ASSERT_TRUE(skeleton->isLoaded());
    EXPECT_STREQ(skeleton->kindName(), "Skeleton");
    // Taken from the width and height of the "skeleton" block, not from the extent of the
    // attachments.
    EXPECT_EQ(skeleton->getContentSize(), Size(300, 400));
    EXPECT_EQ(skeleton->getSlotAttachmentName("eyes"), "eyes_open");
    EXPECT_EQ(dump(*skeleton), R"({"animations":{}})");

    Vec2 corners[4], uvs[4];
    Texture* texture = nullptr;
    ASSERT_TRUE(skeleton->slotQuad(0, corners, uvs, &texture));
    EXPECT_NE(texture, nullptr);
    // The corners run bottom-left, bottom-right, top-right, top-left. The picture, 200 by 300, is
    // centred on the bone at (0, 100): x from -100 to 100, y from 100 - 150 to 100 + 150.
    const Vec2 body[4] = {{-100, -50}, {100, -50}, {100, 250}, {-100, 250}};
    // The region covers 32 by 48 of 64 pixels, so 0.5 and 0.75. Page v grows downwards, which
    // gives the bottom corners the larger v.
    const Vec2 bodyUv[4] = {{0, 0.75f}, {0.5f, 0.75f}, {0.5f, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        expectNear(corners[i], body[i], "body corner");
        expectNear(uvs[i], bodyUv[i], "body uv");
    }
    // The arm bone sits at (50, 100) turned 90; its attachment is 10 along the bone and turned another 90.
    ASSERT_TRUE(skeleton->slotQuad(2, corners, uvs, nullptr));
    // Ten along a bone turned 90 puts the centre at (50, 110). The two turns add up to 180, so the
    // bottom-left offset (-10, -30) becomes (10, 30), and the corner lands on (60, 140).
    expectNear(corners[0], {60, 140}, "arm bottom-left");
    expectNear(corners[2], {40, 80}, "arm top-right");
    // A region stored turned in the page: the picture's bottom-left is the page region's bottom-right.
    ASSERT_TRUE(skeleton->slotQuad(1, corners, uvs, nullptr));
    // The turned region spans u from 32/64 to 40/64 and v from 0 to 16/64.
    const Vec2 eyesUv[4] = {{0.625f, 0.25f}, {0.625f, 0}, {0.5f, 0}, {0.5f, 0.25f}};
    for (int i = 0; i < 4; ++i)
        expectNear(uvs[i], eyesUv[i], "rotated region uv");
}

TEST_F(SkeletonTest, TimelinesGiveThePoseAtATime) {
    struct Case {
        const char* animation;
        float time;
        const char* bone;
        float rotation, x, y, scaleX;
    };
    // Rotation and translation keys are added to the setup pose, and scale keys multiply it. For
    // "wave" at 0.25 the arm is halfway from 0 to 40, so 90 + 20 = 110; the body at 0.5 has y =
    // 100 - 10 = 90. In "wrap", 350 acts as -10, so a quarter of the way from 10 is 5, giving 95.
    const Case cases[] = {
        {"wave", 0.25f, "arm", 110, 50, 0, 1}, {"wave", 0.5f, "arm", 130, 50, 0, 1},
        {"wave", 0.75f, "arm", 110, 50, 0, 1}, {"wave", 0.5f, "body", 0, 5, 90, 1},
        {"wave", 3.0f, "body", 0, 10, 80, 1},  // after the end of a one-shot: the last key holds
        {"wrap", 0.5f, "arm", 90, 50, 0, 1},   // 10 -> 350 goes the short way through 0
        {"wrap", 0.25f, "arm", 95, 50, 0, 1},  //
        {"blink", 0.5f, "body", 0, 0, 100, 1}, // stepped: no scaling until the next key
        {"blink", 1.0f, "body", 0, 0, 100, 2}, //
    };
    for (const Case& c : cases) {
        // A new skeleton for each case, so that no pose or track time is carried over from the one
        // before.
        Skeleton* skeleton = load();
        ASSERT_NE(skeleton->setAnimation(0, c.animation, false), nullptr);
        skeleton->update(c.time);
        const Skeleton::BonePose* pose = skeleton->findBonePose(c.bone);
        ASSERT_NE(pose, nullptr);
        SCOPED_TRACE(std::string(c.animation) + " at " + std::to_string(c.time) + " " + c.bone);
        EXPECT_NEAR(pose->rotation, c.rotation, 1e-3);
        EXPECT_NEAR(pose->x, c.x, 1e-3);
        EXPECT_NEAR(pose->y, c.y, 1e-3);
        EXPECT_NEAR(pose->scaleX, c.scaleX, 1e-3);
    }
}

TEST_F(SkeletonTest, AttachmentKeysSwitchWhatASlotShows) {
    // The steps add up to 0.1, 0.3, 0.5 and 0.7, each falling between the keys at 0.2, 0.4 and
    // 0.6. Before the first key the setup attachment shows, and a null name reads as an empty
    // string.
    const std::pair<float, const char*> steps[] = {
        {0.1f, "eyes_open"}, {0.2f, "eyes_closed"}, {0.2f, ""}, {0.2f, "eyes_open"}};
    Skeleton* skeleton = load();
    skeleton->setAnimation(0, "blink", false);
    for (auto [dt, expected] : steps) {
        skeleton->update(dt);
        EXPECT_EQ(skeleton->getSlotAttachmentName("eyes"), expected);
    }
    // A looping animation shows its keys again each loop.
    Skeleton* looping = load();
    looping->setAnimation(0, "blink", true);
    // "blink" lasts 1 s because of its last scale key, so 1.3 is 0.3 into the second loop, after
    // the key at 0.2.
    looping->update(1.3f);
    EXPECT_EQ(looping->getSlotAttachmentName("eyes"), "eyes_closed");
    // Another image drawn from the "path" region.
    Vec2 corners[4], uvs[4];
    ASSERT_TRUE(looping->slotQuad(1, corners, uvs, nullptr));
    // Corner 3 is the top-left one: (32, 16) in the page, divided by 64.
    expectNear(uvs[3], {0.5f, 0.25f}, "eyes_shut region");
}

TEST_F(SkeletonTest, CompletionListenerFiresEachLoopAndOnceForAOneShot) {
    Skeleton* skeleton = load();
    std::vector<std::pair<int, std::string>> completed;
    skeleton->setCompleteListener(
        [&](int track, const std::string& name) { completed.emplace_back(track, name); });
    skeleton->setAnimation(0, "wave", true);
    skeleton->setAnimation(1, "blink", false);
    // 210 frames make 3.5 s: three ends of the looping "wave" and one of "blink". Stopping half a
    // second past the last end keeps rounding in the summed frame times from changing the count.
    for (int frame = 0; frame < 60 * 3 + 30; ++frame)
        skeleton->update(1.0f / 60);
    // Both tracks end in the same frame after one second, and the lower track reports first.
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "wave"}, {1, "blink"}, {0, "wave"}, {0, "wave"}};
    EXPECT_EQ(completed, expected);
    EXPECT_EQ(skeleton->getCurrentAnimationName(1), "blink"); // held in its last pose
    // "wave" on track 0 goes on moving the body but has no scale keys, so the last scale of the
    // finished "blink" stays in effect.
    EXPECT_NEAR(skeleton->findBonePose("body")->scaleX, 2, 1e-3);
    EXPECT_EQ(dump(*skeleton), R"({"animations":{"0":"wave","1":"blink"}})");
}

// The listener is called from inside update, so the tracks, and even the node's place in the tree,
// can change while update is still running.
TEST_F(SkeletonTest, ListenerMayChangeTheAnimationAndRemoveTheNode) {
    Skeleton* skeleton = load();
    skeleton->retain();
    skeleton->setCompleteListener([skeleton](int track, const std::string& name) {
        if (name == "blink")
            skeleton->setAnimation(track, "wave", true);
    });
    skeleton->setAnimation(0, "blink", false);
    // Passes the end of "blink" at 1 s in a single step; the track replaced by the listener must
    // be the one that remains.
    skeleton->update(1.5f);
    EXPECT_EQ(skeleton->getCurrentAnimationName(0), "wave");
    skeleton->release();

    auto* parent = Node::create();
    parent->retain();
    Skeleton* child = load();
    parent->addChild(child);
    // The removal gives up the parent's hold on the child in the middle of the child's own update,
    // which has to cope with that.
    child->setCompleteListener([child](int, const std::string&) { child->removeFromParent(); });
    child->setAnimation(0, "blink", false);
    child->update(2.0f);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    parent->release();
}

TEST_F(SkeletonTest, QueuedAnimationsStartWhenThePreviousEnds) {
    Skeleton* skeleton = load();
    skeleton->setAnimation(0, "blink", false);
    // With a delay of 0 the queued animation starts when the one before it ends, here at 1 s.
    ASSERT_NE(skeleton->addAnimation(0, "wave", true, 0), nullptr);
    skeleton->update(0.9f);
    EXPECT_EQ(skeleton->getCurrentAnimationName(0), "blink");
    // The total is 1.25 s. The time left over after the end of "blink" goes to "wave" and is not
    // lost, so the arm stands at 90 + 20.
    skeleton->update(0.35f); // 0.25 s into "wave"
    EXPECT_EQ(skeleton->getCurrentAnimationName(0), "wave");
    EXPECT_NEAR(skeleton->findBonePose("arm")->rotation, 110, 1e-3);

    // On an empty track the delay counts from now; nothing is applied before it starts.
    skeleton->addAnimation(2, "wrap", false, 0.5f);
    // The name is reported as soon as the animation is queued, although it does not yet affect the
    // pose.
    EXPECT_EQ(skeleton->getCurrentAnimationName(2), "wrap");
    // Replaces "wave", which would go on turning the arm; "blink" does not touch it. With the
    // bones reset, only "wrap" on track 2 can move the arm away from 90.
    skeleton->setAnimation(0, "blink", false);
    skeleton->setBonesToSetupPose();
    skeleton->update(0.25f);
    EXPECT_NEAR(skeleton->findBonePose("arm")->rotation, 90, 1e-3);
    skeleton->update(0.5f); // 0.25 s into "wrap"
    // 0.75 s less the delay of 0.5 leaves 0.25 s, where "wrap" adds 5 degrees.
    EXPECT_NEAR(skeleton->findBonePose("arm")->rotation, 95, 1e-3);
}

TEST_F(SkeletonTest, SetupPoseResetsBonesAndSlotsSeparately) {
    Skeleton* skeleton = load();
    skeleton->setAnimation(0, "wave", false);
    skeleton->setAnimation(1, "blink", false);
    // Half a second in, the arm is at its peak of 90 + 40, and the key at 0.4 has emptied the eyes
    // slot, so both differ from the setup pose.
    skeleton->update(0.5f);
    skeleton->clearTracks();
    EXPECT_EQ(skeleton->getCurrentAnimationName(0), "");
    EXPECT_NEAR(skeleton->findBonePose("arm")->rotation, 130, 1e-3); // the pose stays after clearing
    EXPECT_EQ(skeleton->getSlotAttachmentName("eyes"), "");

    skeleton->setBonesToSetupPose();
    EXPECT_NEAR(skeleton->findBonePose("arm")->rotation, 90, 1e-3);
    EXPECT_NEAR(skeleton->findBonePose("body")->x, 0, 1e-3);
    // Resetting the bones leaves the slots alone; the attachment returns only with the next call.
    EXPECT_EQ(skeleton->getSlotAttachmentName("eyes"), "");
    skeleton->setSlotsToSetupPose();
    EXPECT_EQ(skeleton->getSlotAttachmentName("eyes"), "eyes_open");
    // The arm's origin is (50, 0) in the body, which sits at (0, 100). The bone transforms must
    // follow the reset without waiting for an update.
    expectNear(skeleton->boneToSkeleton("arm").apply({0, 0}), {50, 100}, "arm origin in setup pose");
}

TEST_F(SkeletonTest, UnknownAnimationsAndTracksChangeNothing) {
    Skeleton* skeleton = load();
    skeleton->setAnimation(0, "wave", true);
    EXPECT_EQ(skeleton->setAnimation(0, "dance", true), nullptr);
    EXPECT_EQ(skeleton->addAnimation(0, "dance", true, 0), nullptr);
    EXPECT_EQ(skeleton->setAnimation(-1, "wave", true), nullptr);
    // Track numbers have an upper limit as well as a lower one; 1 << 20 lies above it. A refused
    // call leaves the running animation in place.
    EXPECT_EQ(skeleton->setAnimation(1 << 20, "wave", true), nullptr);
    EXPECT_EQ(skeleton->getCurrentAnimationName(0), "wave");
    EXPECT_EQ(skeleton->getCurrentAnimationName(7), "");
    // One line from setAnimation and one from addAnimation. The refused track numbers above do not
    // count, since those calls named "wave".
    EXPECT_EQ(countLog("dance"), 2);
    skeleton->clearTrack(0);
    skeleton->clearTrack(99);
    EXPECT_EQ(skeleton->getCurrentAnimationName(0), "");
}

TEST_F(SkeletonTest, MissingOrMalformedFilesGiveAnEmptyNode) {
    std::string deep(300, '[');
    deep += std::string(300, ']');
    // Among the rules shown here: a skeleton needs at least one bone, and a parent must be listed
    // before its children.
    const std::pair<const char*, std::string> badJson[] = {
        {"not json", "{\"bones\": [ {\"name\": \"root\"} "},
        {"deep nesting", "{\"skeleton\": " + deep + "}"},
        {"top level array", "[1, 2]"},
        {"no bones", R"({"bones": []})"},
        {"parent listed later", R"({"bones": [{"name": "a", "parent": "b"}, {"name": "b"}]})"},
        {"slot of unknown bone", R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "x"}]})"},
        {"wrong type", R"({"bones": [{"name": "root", "x": "left"}]})"},
        {"animation of unknown bone",
         R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"ghost": {"rotate": []}}}}})"},
    };
    for (const auto& [what, text] : badJson) {
        write("bad.json", text);
        Skeleton* skeleton = load("bad.json");
        // A failed load still returns a node, so callers test isLoaded() and not the pointer.
        ASSERT_NE(skeleton, nullptr) << what;
        EXPECT_FALSE(skeleton->isLoaded()) << what;
    }
    write("bad.atlas", "size: 1,1\n");
    // Missing JSON, a missing atlas and an atlas without a usable page must all end in the same
    // empty state, even when the JSON itself is sound.
    Skeleton* empties[] = {load("missing.json"), load("tiny.json", "missing.atlas"),
                           load("tiny.json", "bad.atlas")};
    for (Skeleton* skeleton : empties) {
        ASSERT_NE(skeleton, nullptr);
        EXPECT_FALSE(skeleton->isLoaded());
        EXPECT_EQ(skeleton->getContentSize(), Size(0, 0));
        // An empty node takes the usual calls without effect: no animation is found, and update
        // has nothing to move.
        EXPECT_EQ(skeleton->setAnimation(0, "wave", true), nullptr);
        skeleton->update(1);
        EXPECT_EQ(dump(*skeleton), R"({"animations":{}})");
    }
    // At least one line for each failed load: eight bad JSON texts and three file pairs.
    EXPECT_GE(countLog("Skeleton"), 11);
}

TEST(SkeletonJson, NestingLimitAndOlderSkinForm) {
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(jsonNestingWithin(nested(256), 256));
    EXPECT_FALSE(jsonNestingWithin(nested(257), 256));
    // Brackets inside a string are text and add no depth, so 300 of them pass a limit of 256.
    EXPECT_TRUE(jsonNestingWithin("[\"" + std::string(300, '[') + "\"]", 256)) << "brackets in strings";
    // The count stops at a zero byte, so the 300 brackets behind it are not seen.
    EXPECT_TRUE(jsonNestingWithin("{}" + std::string(1, '\0') + std::string(300, '['), 256)) << "after a NUL";

    // The older form keys the skins by name in an object, with the slots directly below and no
    // "attachments" level.
    const char* older = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
        "skins": {"default": {"s": {"a": {"x": 2, "width": 10, "height": 4}}}}})";
    auto data = SkeletonData::parse(older, 2.0f, nullptr);
    ASSERT_NE(data, nullptr);
    const RegionAttachmentData* a = data->findAttachment(0, "a");
    ASSERT_NE(a, nullptr);
    // 2 times the scale of 2; the width below is 10 times 2. Both skin forms share the scaling.
    EXPECT_FLOAT_EQ(a->x, 4);
    EXPECT_FLOAT_EQ(a->width, 20);
}

TEST_F(SkeletonTest, DrawsItsSlotsWithTheOriginAtTheAnchor) {
    auto renderer = Renderer::createOffscreen(Size(400, 400));
    ASSERT_NE(renderer, nullptr);
    Skeleton* skeleton = load();
    skeleton->setAnchorPoint(Vec2(0.5f, 0.5f));
    // With this anchor the corner of the 300 by 400 content box lies at (50, -180), yet the
    // skeleton's origin is expected at (200, 20) itself.
    skeleton->setPosition(200, 20);
    // The node's transform puts its anchor at (200, 20); the skeleton's origin is drawn there.
    auto frame = [&] {
        renderer->beginFrame(Size(400, 400));
        skeleton->visit(*renderer, AffineTransform::identity());
        renderer->endFrame();
    };
    auto pixel = [&](int x, int y) {
        uint32_t value = 0;
        // Scene y grows upwards and SDL rows grow downwards, so y = 145 is read from row 254.
        SDL_Rect rect{x, 400 - 1 - y, 1, 1};
        SDL_RenderReadPixels(renderer->sdlRenderer(), &rect, SDL_PIXELFORMAT_RGBA32, &value, 4);
        return value & 0x00FFFFFF; // r, g, b in memory order
    };
    // With red first in memory, a little-endian read puts it in the lowest byte, so RED is
    // 0x0000FF. The mask in pixel() has dropped the alpha.
    constexpr uint32_t RED = 0x0000FF, GREEN = 0x00FF00, BLACK = 0;
    frame();
    EXPECT_EQ(pixel(200, 145), RED) << "body centre (200, 20 + 100 + 25)";
    // The body covers x from 100 to 300 and y up to 270, so 105 is just inside, while 95 and the
    // 275 below are just outside.
    EXPECT_EQ(pixel(105, 145), RED) << "body left edge";
    EXPECT_EQ(pixel(95, 145), BLACK) << "left of the body";
    EXPECT_EQ(pixel(200, 275), BLACK) << "above the body";
    // The eyes are centred at 20 + 100 + 50 = 170, on top of the body, so green also proves the
    // drawing order.
    EXPECT_EQ(pixel(200, 170), GREEN) << "eyes, drawn after the body";

    skeleton->setAnimation(0, "blink", false);
    skeleton->update(0.5f); // the eyes show nothing now
    frame();
    // The key at 0.4 has emptied the slot, which uncovers the red body; the stepped scale has not
    // changed its size yet.
    EXPECT_EQ(pixel(200, 170), RED);
    skeleton->setVisible(false);
    frame();
    EXPECT_EQ(pixel(200, 145), BLACK);
}

TEST_F(SkeletonTest, AdvancesOnlyWhileRunningAndNotPaused) {
    Scene* scene = Scene::create();
    Skeleton* skeleton = load();
    skeleton->setAnimation(0, "wave", false);
    scene->addChild(skeleton);
    runScene(scene);
    advance(0.5);
    float rotation = skeleton->findBonePose("arm")->rotation;
    // The exact peak is 130. The arm turns 80 degrees a second here, so this bound leaves 0.125 s
    // for how the frames fall.
    EXPECT_GT(rotation, 120);
    auto paused = Director::shared().getScheduler().pauseAllTargets();
    advance(1.0);
    // Exact equality is right here: while paused, the pose must not be computed anew at all.
    EXPECT_EQ(skeleton->findBonePose("arm")->rotation, rotation);
    Director::shared().getScheduler().resumeTargets(paused);
    advance(1.0);
    // About 1.5 s of running time in total, past the end at 1 s, so the last key with angle 0
    // holds the arm at 90.
    EXPECT_NEAR(skeleton->findBonePose("arm")->rotation, 90, 1e-3);
}

TEST_F(SkeletonTest, GeneratedCharacterSkeletonsLoad) {
    Skeleton* skeleton = Skeleton::createWithJsonFile("game5_0/dunka/habit_tooth_1_b.json",
                                                      "game5_0/dunka/habit_tooth_1_b.atlas");
    ASSERT_TRUE(skeleton->isLoaded());
    EXPECT_FALSE(skeleton->getData()->animations.empty());
    EXPECT_GT(skeleton->getContentSize().width, 0);
    // The load must not log anything either, since a problem could be reported without making it
    // fail.
    EXPECT_EQ(countLog("Skeleton"), 0);
}

} // namespace
