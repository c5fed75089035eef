/*
 * Plays keyed bone and slot animations on numbered tracks and draws the result as one textured
 * quad per visible slot. Loading moves a parsed skeleton and atlas into the node, from the shared
 * map of prepared parses or straight from the files, then resolves the atlas region behind each
 * attachment. Each update moves the track clocks, lets the running entries overwrite the local
 * bone poses and slot attachments, and calls the completion listener last. World transforms are
 * cached behind a dirty flag, so code that changes a bone pose must set it. Most public calls
 * tolerate a node without data.
 */
#include "engine/scene/Skeleton.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/assets/TextureCache.hpp"
#include "engine/base/JsonWriter.hpp"
#include "engine/base/Log.hpp"
#include "engine/render/Renderer.hpp"

#include <cmath>
#include <map>
#include <numbers>
#include <optional>

namespace engine {
namespace {

// Scales first, then rotates, then moves. With 90 degrees, scaleX 2 and no offset, the point (1,
// 0) goes to (0, 2).
AffineTransform localTransform(float x, float y, float degrees, float scaleX, float scaleY) {
    // Spine turns anticlockwise in a y-up space.
    double radians = degrees * std::numbers::pi / 180.0;
    float cosR = static_cast<float>(std::cos(radians));
    float sinR = static_cast<float>(std::sin(radians));
    return {cosR * scaleX, sinR * scaleX, -sinR * scaleY, cosR * scaleY, x, y};
}

// The index of the last key at or before `time`; -1 when time is before the first key.
template <typename Key> int keyAt(const std::vector<Key>& keys, float time) {
    // Relies on keys sorted by ascending time, because the scan stops at the first later key. With
    // times 0, 1, 1, 3 and time 2 the result is 2, so of keys sharing a time the last one wins.
    int found = -1;
    for (std::size_t i = 0; i < keys.size() && keys[i].time <= time; ++i)
        found = static_cast<int>(i);
    return found;
}

// One interpolated key value: rotation uses only a, while translation and scale use a for x and b
// for y.
struct Sample {
    float a, b;
};

// The timeline's value at `time`: linear between keys (angles the short way round), held after a stepped key
// and after the last key; nothing before the first key (the setup pose shows then).
std::optional<Sample> sample(const std::vector<CurveKey>& keys, float time, bool angle) {
    int i = keyAt(keys, time);
    if (i < 0)
        return std::nullopt;
    const CurveKey& from = keys[i];
    // The last key has no successor to blend towards, so it must be handled here, before keys[i +
    // 1] is read.
    if (from.stepped || i + 1 == static_cast<int>(keys.size()))
        return Sample{from.a, from.b};
    const CurveKey& to = keys[i + 1];
    float span = to.time - from.time;
    // The guard keeps two keys at the same time from dividing by zero.
    float t = span > 0 ? (time - from.time) / span : 1;
    float da = to.a - from.a;
    // The remainder brings the difference into -180..180. From 350 to 10 it turns -340 into 20, so
    // halfway gives 360, the same direction as 0, instead of swinging back through 180.
    if (angle)
        da = static_cast<float>(std::remainder(da, 360.0));
    return Sample{from.a + da * t, from.b + (to.b - from.b) * t};
}

// Multiplies two channels as fractions of 255, rounded to nearest by the added 127. 255 leaves the
// other value unchanged, and 128 by 128 gives 16511 / 255 = 64.
uint8_t multiply(uint8_t x, uint8_t y) {
    return static_cast<uint8_t>((x * y + 127) / 255);
}

} // namespace

Skeleton* Skeleton::createWithJsonFile(const std::string& json, const std::string& atlas, float scale) {
    // A skeleton whose files do not load is still made: it logs, draws nothing and plays nothing.
    return makeAutoreleased(new Skeleton(),
                            [&](Skeleton& skeleton) { skeleton.initWithJsonFile(json, atlas, scale); });
}

Skeleton::~Skeleton() = default;

bool Skeleton::initWithJsonFile(const std::string& json, const std::string& atlas, float scale) {
    Node::init();
    scheduleUpdate();
    // On failure everything taken from the files is dropped together, since regions_ points at
    // regions of atlas_. The update stays scheduled, but update() returns at once without data_.
    if (!loadFiles(json, atlas, scale)) {
        data_.reset();
        atlas_.reset();
        pageTextures_.clear();
        regions_.clear();
        return false;
    }
    return true;
}

// The map is built at first use and shared by all skeletons. It has no lock, so calls that reach
// it must not overlap on different threads.
std::map<Skeleton::PreparedKey, Skeleton::ParsedFiles>& Skeleton::preparedFiles() {
    static std::map<PreparedKey, ParsedFiles> prepared;
    return prepared;
}

void Skeleton::prepareFiles(const std::string& json, const std::string& atlas, float scale) {
    PreparedKey key(json, atlas, scale);
    // A parse already waiting under this key is kept, so repeated calls cost only a lookup. The
    // scale is part of the key and compared exactly, so a parse made at 0.5 does not serve a
    // skeleton made at 0.25.
    if (preparedFiles().count(key))
        return;
    std::string problem;
    if (std::optional<ParsedFiles> parsed = parseFiles(json, atlas, scale, problem))
        preparedFiles().emplace(std::move(key), std::move(*parsed));
}

void Skeleton::dropPreparedFiles() {
    preparedFiles().clear();
}

std::optional<Skeleton::ParsedFiles> Skeleton::parseFiles(const std::string& jsonFile,
                                                          const std::string& atlasFile, float scale,
                                                          std::string& problem) {
    // Both files are checked before either is parsed, so a missing atlas is reported without first
    // parsing the skeleton.
    if (!FileUtils::shared().isFileExist(jsonFile)) {
        problem = "Skeleton: skeleton file not found: " + jsonFile;
        return std::nullopt;
    }
    if (!FileUtils::shared().isFileExist(atlasFile)) {
        problem = "Skeleton: atlas file not found: " + atlasFile;
        return std::nullopt;
    }
    ParsedFiles parsed;
    std::string error;
    parsed.data = SkeletonData::parse(FileUtils::shared().getStringFromFile(jsonFile), scale, &error);
    if (!parsed.data) {
        problem = "Skeleton: cannot read " + jsonFile + ": " + error;
        return std::nullopt;
    }
    // Page pictures are looked up beside the atlas: "a/b/c.atlas" gives the folder "a/b/", and a
    // name without a slash gives an empty folder.
    std::size_t slash = atlasFile.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : atlasFile.substr(0, slash + 1);
    parsed.atlas = SkeletonAtlas::parse(FileUtils::shared().getStringFromFile(atlasFile), folder, &error);
    if (!parsed.atlas) {
        problem = "Skeleton: cannot read " + atlasFile + ": " + error;
        return std::nullopt;
    }
    return parsed;
}

bool Skeleton::loadFiles(const std::string& jsonFile, const std::string& atlasFile, float scale) {
    ParsedFiles parsed;
    auto prepared = preparedFiles().find(PreparedKey(jsonFile, atlasFile, scale));
    if (prepared != preparedFiles().end()) {
        // The parse has a single owner, so it is moved out and its emptied entry erased. A second
        // skeleton from the same files reads them again unless they were prepared again.
        parsed = std::move(prepared->second);
        preparedFiles().erase(prepared);
    } else {
        std::string problem;
        std::optional<ParsedFiles> read = parseFiles(jsonFile, atlasFile, scale, problem);
        if (!read) {
            log("%s", problem.c_str());
            return false;
        }
        parsed = std::move(*read);
    }
    data_ = std::move(parsed.data);
    atlas_ = std::move(parsed.atlas);
    // Textures are kept in page order, because slotQuad() indexes them with the page number of a
    // region.
    for (const AtlasPage& page : atlas_->pages())
        pageTextures_.emplace_back(TextureCache::shared().addImage(page.file));

    regions_.assign(data_->slots.size(), {});
    for (std::size_t slot = 0; slot < data_->skin.size(); ++slot) {
        for (const auto& [name, attachment] : data_->skin[slot]) {
            // The lookup goes through atlas_ after the move, so the stored pointers belong to the
            // atlas this node owns. A missing region is stored as null: it is logged once here,
            // and slotQuad() then treats the slot as having nothing to draw.
            const AtlasRegion* region = atlas_->findRegion(attachment.region);
            if (!region)
                log("Skeleton: region %s of %s is not in %s", attachment.region.c_str(), jsonFile.c_str(),
                    atlasFile.c_str());
            regions_[slot][name] = region;
        }
    }
    // Both arrays need their full size before the setup pose is written, as it assigns by index.
    bonePoses_.resize(data_->bones.size());
    slotAttachments_.resize(data_->slots.size());
    setToSetupPose();
    setContentSize(Size(data_->width, data_->height));
    return true;
}

// --- animation ---

bool Skeleton::validTrack(int track, const char* call) const {
    // The upper bound also limits trackAt(), which grows the track list up to whatever index it is
    // given.
    if (track >= 0 && track < MAX_TRACKS)
        return true;
    log("Skeleton::%s: track %d is out of range", call, track);
    return false;
}

const AnimationData* Skeleton::animationNamed(const std::string& name, const char* call) const {
    // A node whose load failed has no data, so every name counts as unknown and takes the same
    // logged path.
    const AnimationData* animation = data_ ? data_->findAnimation(name) : nullptr;
    if (!animation)
        log("Skeleton::%s: no animation named %s", call, name.c_str());
    return animation;
}

// Asking for track 3 on an empty list creates tracks 0 to 3, the first three without an entry. A
// later growth can move the tracks, so the reference must not be kept, while entries live on the
// heap and stay where they are.
Skeleton::Track& Skeleton::trackAt(int track) {
    if (static_cast<int>(tracks_.size()) <= track)
        tracks_.resize(static_cast<std::size_t>(track) + 1);
    return tracks_[static_cast<std::size_t>(track)];
}

TrackEntry* Skeleton::setAnimation(int track, const std::string& name, bool loop) {
    if (!validTrack(track, "setAnimation"))
        return nullptr;
    // The name is resolved before the track is touched, so a wrong name leaves the current
    // animation and its queue running.
    const AnimationData* animation = animationNamed(name, "setAnimation");
    if (!animation)
        return nullptr;
    Track& t = trackAt(track);
    t.queue.clear();
    t.current.reset(new TrackEntry(animation, loop, 0));
    return t.current.get();
}

TrackEntry* Skeleton::addAnimation(int track, const std::string& name, bool loop, float delay) {
    if (!validTrack(track, "addAnimation"))
        return nullptr;
    const AnimationData* animation = animationNamed(name, "addAnimation");
    if (!animation)
        return nullptr;
    Track& t = trackAt(track);
    // With nothing to follow, the entry becomes current and counts down its own delay; a delay of
    // zero or less starts it at once.
    if (!t.current) {
        t.current.reset(new TrackEntry(animation, loop, delay > 0 ? delay : 0));
        return t.current.get();
    }
    // A queued delay is measured on the track clock of the entry before it, which is the last
    // queued one or, with an empty queue, the current one.
    const TrackEntry& last = t.queue.empty() ? *t.current : *t.queue.back();
    if (delay <= 0) {
        // Relative to the end of the last entry (for a looping one, the end of the loop it is in).
        float duration = last.getDuration();
        if (duration > 0) {
            // A loop of length 2 at track time 5 is in its third round, so a delay of 0 becomes 2
            // * (1 + 2) = 6, and -0.5 becomes 5.5, half a second before that round ends.
            if (last.loop_)
                delay += duration * (1 + std::floor(last.trackTime_ / duration));
            else
                delay += std::max(duration, last.trackTime_);
        } else {
            // An entry without length has no end to wait for, so the follower is due at the time
            // already reached.
            delay = last.trackTime_;
        }
    }
    t.queue.emplace_back(new TrackEntry(animation, loop, delay));
    return t.queue.back().get();
}

TrackEntry* Skeleton::getCurrent(int track) const {
    if (track < 0 || track >= static_cast<int>(tracks_.size()))
        return nullptr;
    return tracks_[static_cast<std::size_t>(track)].current.get();
}

std::string Skeleton::getCurrentAnimationName(int track) const {
    const TrackEntry* entry = getCurrent(track);
    return entry ? entry->getAnimationName() : "";
}

void Skeleton::clearTracks() {
    tracks_.clear();
}

void Skeleton::clearTrack(int track) {
    // The track itself stays in the list, because removing it would renumber the tracks after it.
    if (track >= 0 && track < static_cast<int>(tracks_.size())) {
        tracks_[static_cast<std::size_t>(track)].current.reset();
        tracks_[static_cast<std::size_t>(track)].queue.clear();
    }
}

void Skeleton::advanceEntry(int trackIndex, TrackEntry& entry, float delta,
                            std::vector<Completion>& completions) {
    // Time beyond the delay is played in the same step: a delay of 0.3 with a delta of 0.5 leaves
    // 0.2 to play, so starts do not slip to frame boundaries.
    if (entry.delay_ > 0) {
        entry.delay_ -= delta;
        if (entry.delay_ > 0)
            return;
        delta = -entry.delay_;
        entry.delay_ = 0;
    }
    float before = entry.trackTime_;
    entry.trackTime_ += delta;
    float duration = entry.getDuration();
    int completed = 0;
    if (entry.loop_) {
        // Every loop ends once; a looping animation without length ends at every update.
        completed =
            duration > 0
                ? static_cast<int>(std::floor(entry.trackTime_ / duration) - std::floor(before / duration))
                : 1;
    } else if (!entry.completed_ && entry.trackTime_ >= duration) {
        entry.completed_ = true;
        completed = 1;
    }
    // The name is copied, since the entry may be replaced before the listener hears of it.
    for (int i = 0; i < completed; ++i)
        completions.push_back({trackIndex, entry.getAnimationName()});
}

void Skeleton::advance(int trackIndex, Track& track, float dt, std::vector<Completion>& completions) {
    if (!track.current)
        return;
    advanceEntry(trackIndex, *track.current, dt * track.current->timeScale_, completions);
    // A loop, because one long frame can pass several short entries. Each handover carries the
    // surplus on: at track time 2.3 with a follower due at 2.0, the follower starts 0.3 in. An
    // entry still waiting out its own delay does not hand over.
    while (!track.queue.empty() && track.current->delay_ <= 0 &&
           track.current->trackTime_ >= track.queue.front()->delay_) {
        float leftover = track.current->trackTime_ - track.queue.front()->delay_;
        track.current = std::move(track.queue.front());
        track.queue.pop_front();
        // This delay was already spent on the clock of the previous entry, so leaving it would
        // make the new entry wait a second time.
        track.current->delay_ = 0;
        advanceEntry(trackIndex, *track.current, leftover, completions);
    }
}

// Writes each keyed property as setup value plus or times the sample, never on top of the previous
// frame, so nothing accumulates. Properties without keys keep what an earlier track or frame left
// there.
void Skeleton::apply(const TrackEntry& entry) {
    const AnimationData& animation = *entry.animation_;
    float time = entry.trackTime_;
    // A loop of length 2 at track time 5 shows time 1. A non-looping entry keeps its growing time
    // and so holds its last keys.
    if (entry.loop_ && animation.duration > 0)
        time = std::fmod(time, animation.duration);
    for (const BoneTimeline& timeline : animation.bones) {
        const BoneData& setup = data_->bones[static_cast<std::size_t>(timeline.bone)];
        BonePose& pose = bonePoses_[static_cast<std::size_t>(timeline.bone)];
        // Before the first key the neutral sample applies, 0 for rotation and translation and 1
        // for scale, which yields the setup pose.
        if (!timeline.rotate.empty())
            pose.rotation = setup.rotation + sample(timeline.rotate, time, true).value_or(Sample{0, 0}).a;
        if (!timeline.translate.empty()) {
            Sample s = sample(timeline.translate, time, false).value_or(Sample{0, 0});
            pose.x = setup.x + s.a;
            pose.y = setup.y + s.b;
        }
        if (!timeline.scale.empty()) {
            Sample s = sample(timeline.scale, time, false).value_or(Sample{1, 1});
            pose.scaleX = setup.scaleX * s.a;
            pose.scaleY = setup.scaleY * s.b;
        }
    }
    for (const SlotTimeline& timeline : animation.slots) {
        std::size_t slot = static_cast<std::size_t>(timeline.slot);
        int key = keyAt(timeline.attachment, time);
        // Before the first key the slot shows its setup attachment. A key without a name gives an
        // empty string, which hides the slot.
        slotAttachments_[slot] = key < 0
                                     ? data_->slots[slot].attachment
                                     : timeline.attachment[static_cast<std::size_t>(key)].name.value_or("");
    }
    worldDirty_ = true;
}

void Skeleton::update(float dt) {
    if (!data_)
        return;
    // This scale multiplies with the one of each entry: 0.5 here and 2 on an entry play that entry
    // at normal speed.
    dt *= timeScale_;
    std::vector<Completion> completions;
    for (std::size_t i = 0; i < tracks_.size(); ++i)
        advance(static_cast<int>(i), tracks_[i], dt, completions);
    // All tracks advance before any is applied, and they are applied in index order, so a higher
    // track overwrites what a lower one wrote to the same property. A delayed entry does not touch
    // the pose yet.
    for (const Track& track : tracks_) {
        if (track.current && track.current->delay_ <= 0)
            apply(*track.current);
    }
    if (completions.empty() || !completeListener_)
        return;
    // A listener may remove this node; keep it alive until the last one has run.
    const RefPtr<Skeleton> keepAlive(this);
    for (const Completion& completion : completions) {
        // The listener is copied afresh for each call, as it may replace or clear itself while
        // running. The copy keeps the running function alive, and clearing the listener silences
        // the completions that remain.
        CompleteListener listener = completeListener_;
        if (listener)
            listener(completion.track, completion.animation);
    }
}

// --- pose ---

void Skeleton::setToSetupPose() {
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

void Skeleton::setBonesToSetupPose() {
    if (!data_)
        return;
    for (std::size_t i = 0; i < data_->bones.size(); ++i) {
        const BoneData& b = data_->bones[i];
        bonePoses_[i] = BonePose{b.x, b.y, b.rotation, b.scaleX, b.scaleY};
    }
    worldDirty_ = true;
}

void Skeleton::setSlotsToSetupPose() {
    if (!data_)
        return;
    // Attachments do not enter the bone transforms, so worldDirty_ is left alone here.
    for (std::size_t i = 0; i < data_->slots.size(); ++i)
        slotAttachments_[i] = data_->slots[i].attachment;
}

const Skeleton::BonePose* Skeleton::findBonePose(const std::string& bone) const {
    int index = data_ ? data_->findBone(bone) : -1;
    return index < 0 ? nullptr : &bonePoses_[static_cast<std::size_t>(index)];
}

void Skeleton::computeWorldTransforms() const {
    // Runs only when a world transform is needed, so several pose changes in one frame cost a
    // single pass. The cache and its flag are mutable to let const queries fill them.
    if (!worldDirty_ || !data_)
        return;
    boneWorld_.resize(data_->bones.size());
    for (std::size_t i = 0; i < data_->bones.size(); ++i) {
        const BonePose& p = bonePoses_[i];
        AffineTransform local = localTransform(p.x, p.y, p.rotation, p.scaleX, p.scaleY);
        int parent = data_->bones[i].parent;
        // Parents must come before their children in the bone list, because the parent's entry is
        // read from this same pass. The local transform applies first, then that of the parent.
        boneWorld_[i] = parent < 0 ? local : boneWorld_[static_cast<std::size_t>(parent)].concat(local);
    }
    worldDirty_ = false;
}

AffineTransform Skeleton::boneToSkeleton(const std::string& bone) const {
    int index = data_ ? data_->findBone(bone) : -1;
    if (index < 0)
        return {};
    computeWorldTransforms();
    return boneWorld_[static_cast<std::size_t>(index)];
}

std::string Skeleton::getSlotAttachmentName(const std::string& slot) const {
    int index = data_ ? data_->findSlot(slot) : -1;
    return index < 0 ? "" : slotAttachments_[static_cast<std::size_t>(index)];
}

bool Skeleton::slotQuad(int slot, Vec2 corners[4], Vec2 uvs[4], Texture** texture) const {
    if (!data_ || slot < 0 || slot >= static_cast<int>(data_->slots.size()))
        return false;
    std::size_t s = static_cast<std::size_t>(slot);
    const std::string& name = slotAttachments_[s];
    // An empty name means the slot is hidden, either by the setup pose or by an attachment key.
    if (name.empty())
        return false;
    const RegionAttachmentData* attachment = data_->findAttachment(slot, name);
    auto found = regions_[s].find(name);
    if (!attachment || found == regions_[s].end() || !found->second)
        return false;
    const AtlasRegion& region = *found->second;
    Texture* page = pageTextures_[static_cast<std::size_t>(region.page)].get();
    const AtlasPage& pageInfo = atlas_->pages()[static_cast<std::size_t>(region.page)];
    // The size stated by the atlas comes first, since region coordinates are in its pixels; the
    // size of the loaded picture is only the fallback.
    float pageWidth = static_cast<float>(pageInfo.width > 0 ? pageInfo.width
                                         : page             ? page->getPixelsWide()
                                                            : 0);
    float pageHeight = static_cast<float>(pageInfo.height > 0 ? pageInfo.height
                                          : page              ? page->getPixelsHigh()
                                                              : 0);
    if (pageWidth <= 0 || pageHeight <= 0)
        return false;

    // The kept part of a picture whose blank borders were stripped, inside the attachment's full quad.
    float w = attachment->width, h = attachment->height;
    // The quad is centred on the attachment's origin. With w 100, originalWidth 50, offsetX 5 and
    // width 40, left is -50 + 10 = -40 and right is -40 + 80 = 40. Multiplying by w first keeps
    // the division in floating point; dividing the two integers first would truncate.
    float left = -w / 2 + w * region.offsetX / region.originalWidth;
    float bottom = -h / 2 + h * region.offsetY / region.originalHeight;
    float right = left + w * region.width / region.originalWidth;
    float top = bottom + h * region.height / region.originalHeight;
    computeWorldTransforms();
    AffineTransform toSkeleton =
        boneWorld_[static_cast<std::size_t>(data_->slots[s].bone)].concat(localTransform(
            attachment->x, attachment->y, attachment->rotation, attachment->scaleX, attachment->scaleY));
    corners[0] = toSkeleton.apply({left, bottom});
    corners[1] = toSkeleton.apply({right, bottom});
    corners[2] = toSkeleton.apply({right, top});
    corners[3] = toSkeleton.apply({left, top});
    SkeletonAtlas::regionUvs(region, pageWidth, pageHeight, uvs);
    // The page can be null even when the quad is valid, provided the atlas states the page size,
    // so a caller that draws must check it.
    if (texture)
        *texture = page;
    return true;
}

// --- node ---

void Skeleton::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    if (!data_)
        return;
    // Shifts the skeleton's origin onto the anchor point before the node's own transform applies.
    Vec2 origin = getAnchorPointInPoints();
    AffineTransform skeletonToWorld = nodeToWorld.concat(AffineTransform{1, 0, 0, 1, origin.x, origin.y});
    Color3B tint = getDisplayedColor();
    uint8_t opacity = getDisplayedOpacity();
    // Slots are drawn in list order, so later ones cover earlier ones.
    for (std::size_t slot = 0; slot < data_->slots.size(); ++slot) {
        Vec2 corners[4], uvs[4];
        Texture* texture = nullptr;
        if (!slotQuad(static_cast<int>(slot), corners, uvs, &texture) || !texture)
            continue;
        for (Vec2& corner : corners)
            corner = skeletonToWorld.apply(corner);
        const Color4B& c = data_->slots[slot].color;
        renderer.drawQuad(texture, corners, uvs,
                          Color4B{multiply(tint.r, c.r), multiply(tint.g, c.g), multiply(tint.b, c.b),
                                  multiply(opacity, c.a)});
    }
}

void Skeleton::collectTextures(std::vector<Texture*>& out) const {
    for (const RefPtr<Texture>& page : pageTextures_)
        if (page)
            out.push_back(page.get());
}

void Skeleton::writeDumpFields(JsonWriter& out) const {
    out.key("animations").beginObject();
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        // Tracks without an entry are left out, so the numbers written may have gaps. An entry
        // still waiting for its delay is listed.
        if (tracks_[i].current)
            out.field(std::to_string(i), std::string_view(tracks_[i].current->getAnimationName()));
    }
    out.endObject();
}

} // namespace engine
