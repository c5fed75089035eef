#pragma once

#include "engine/scene/Node.hpp"
#include "engine/scene/SkeletonAtlas.hpp"
#include "engine/scene/SkeletonData.hpp"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace engine {

class Texture;

// One animation playing (or waiting) on a track. Owned by its skeleton: valid until it is replaced on its
// track, the track is cleared or the skeleton is destroyed.
class TrackEntry {
public:
    const std::string& getAnimationName() const { return animation_->name; }
    float getDuration() const { return animation_->duration; }
    bool getLoop() const { return loop_; }
    void setLoop(bool loop) { loop_ = loop; }
    // Seconds played so far (grows past the duration; a looping animation shows it modulo the duration).
    float getTrackTime() const { return trackTime_; }
    void setTrackTime(float seconds) { trackTime_ = seconds; }
    float getTimeScale() const { return timeScale_; }
    void setTimeScale(float scale) { timeScale_ = scale; }
    // Seconds still to wait before it starts.
    float getDelay() const { return delay_; }
    // True once a non-looping animation has reached its end (it then holds its last pose).
    bool isComplete() const { return !loop_ && trackTime_ >= animation_->duration; }

private:
    friend class Skeleton;
    TrackEntry(const AnimationData* animation, bool loop, float delay)
        : animation_(animation), loop_(loop), delay_(delay) {}
    const AnimationData* animation_;
    bool loop_;
    float delay_;
    float trackTime_ = 0;
    float timeScale_ = 1;
    bool completed_ = false; // a non-looping entry reports its end once
};

// A skeletal animation from a Spine 3.8 JSON skeleton and a libgdx atlas: bones, slots in draw order, the
// region attachments of the default skin, and animations on numbered tracks (later tracks apply over earlier
// ones). Animation time advances in update(), which the node schedules for itself, so it runs only while the
// node is in the running scene and freezes when the scheduler pauses its targets. The skeleton's origin is
// drawn at the node's anchor point, so moving the anchor never moves the picture; the content size is the
// skeleton's width and height.
class Skeleton : public Node {
public:
    // Loads the skeleton and its atlas through the file utilities, sizes scaled by `scale`. A file that is
    // missing or malformed gives (with a log line) an empty skeleton that draws nothing; never null.
    static Skeleton* createWithJsonFile(const std::string& json, const std::string& atlas, float scale = 1);
    bool initWithJsonFile(const std::string& json, const std::string& atlas, float scale);
    ~Skeleton() override;

    // Reads and parses the two files ahead, in a frame with time to spare, so that the next skeleton made
    // from the same files at the same scale takes this parse instead of reading them in its own first frame.
    // Silent: a file that is missing or malformed is left for that skeleton to find and log. A parse is
    // kept until a skeleton takes it or the prepared parses are dropped.
    static void prepareFiles(const std::string& json, const std::string& atlas, float scale = 1);
    static void dropPreparedFiles();

    // True when the skeleton was loaded (false for the empty node of a failed load).
    bool isLoaded() const { return data_ != nullptr; }
    const SkeletonData* getData() const { return data_.get(); }

    // --- animation ---
    // Plays `name` on `track` now, replacing what played and was queued there. Unknown name: log, nothing
    // changes, null.
    TrackEntry* setAnimation(int track, const std::string& name, bool loop);
    // Queues `name` after the last entry of `track`, starting `delay` seconds after that entry started
    // (delay <= 0: when it ends; for a looping entry, at the end of its current loop). On an empty track it
    // starts after `delay`. Unknown name: log, null.
    TrackEntry* addAnimation(int track, const std::string& name, bool loop, float delay);
    TrackEntry* getCurrent(int track) const;
    // The animation playing on `track`, "" when none.
    std::string getCurrentAnimationName(int track) const;
    // Stops every track; the pose stays as it is.
    void clearTracks();
    void clearTrack(int track);
    void setTimeScale(float scale) { timeScale_ = scale; }
    float getTimeScale() const { return timeScale_; }
    // Called each time an animation reaches its end: at every loop of a looping one, once for one that does
    // not loop. Listeners run after the frame's pose is applied and may set or clear animations.
    using CompleteListener = std::function<void(int track, const std::string& animation)>;
    void setCompleteListener(CompleteListener listener) { completeListener_ = std::move(listener); }

    // --- pose ---
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();

    // The current local pose of a bone (as in BoneData, without parent and name); null for an unknown name.
    struct BonePose {
        float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    };
    const BonePose* findBonePose(const std::string& bone) const;
    // The bone's transform to skeleton space (parents applied); identity for an unknown name.
    AffineTransform boneToSkeleton(const std::string& bone) const;
    // The attachment a slot shows, "" when none (or unknown slot).
    std::string getSlotAttachmentName(const std::string& slot) const;
    // The quad of a slot's attachment in skeleton space (corners bl, br, tr, tl) and its texture coordinates;
    // false when the slot shows nothing drawable.
    bool slotQuad(int slot, Vec2 corners[4], Vec2 uvs[4], Texture** texture) const;

    // --- node ---
    void update(float dt) override;
    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;
    const char* kindName() const override { return "Skeleton"; }
    // "animations": track number -> animation name, for every track that has one.
    void writeDumpFields(JsonWriter& out) const override;
    void collectTextures(std::vector<Texture*>& out) const override;

private:
    struct Track {
        std::unique_ptr<TrackEntry> current;
        std::deque<std::unique_ptr<TrackEntry>> queue;
    };
    struct Completion {
        int track;
        std::string animation;
    };

    // More tracks than this are refused (a track number is an index).
    static constexpr int MAX_TRACKS = 64;

    // The two files read and parsed: what a skeleton is loaded from, made ahead or in its own frame.
    struct ParsedFiles {
        std::unique_ptr<SkeletonData> data;
        std::optional<SkeletonAtlas> atlas;
    };
    // The parse of `json` and `atlas`; on failure, nothing and the line to log in `problem`.
    static std::optional<ParsedFiles> parseFiles(const std::string& json, const std::string& atlas,
                                                 float scale, std::string& problem);
    // Parses made ahead by prepareFiles, by files and scale, each waiting for the skeleton that takes it.
    using PreparedKey = std::tuple<std::string, std::string, float>;
    static std::map<PreparedKey, ParsedFiles>& preparedFiles();

    Skeleton() = default;
    bool loadFiles(const std::string& json, const std::string& atlas, float scale);
    bool validTrack(int track, const char* call) const;
    const AnimationData* animationNamed(const std::string& name, const char* call) const;
    Track& trackAt(int track);
    void advance(int trackIndex, Track& track, float dt, std::vector<Completion>& completions);
    void advanceEntry(int trackIndex, TrackEntry& entry, float delta, std::vector<Completion>& completions);
    void apply(const TrackEntry& entry);
    void computeWorldTransforms() const;

    std::unique_ptr<SkeletonData> data_;
    std::optional<SkeletonAtlas> atlas_;
    std::vector<RefPtr<Texture>> pageTextures_;
    std::vector<BonePose> bonePoses_;
    std::vector<std::string> slotAttachments_;
    // Per slot and attachment name: the atlas region drawn, resolved once at load.
    std::vector<std::map<std::string, const AtlasRegion*>> regions_;
    mutable std::vector<AffineTransform> boneWorld_;
    mutable bool worldDirty_ = true;
    std::vector<Track> tracks_;
    float timeScale_ = 1;
    CompleteListener completeListener_;
};

} // namespace engine
