/*
 * Runs a countdown per armed step and, when it ends, replays the step's line and animates a hand
 * and ring over the target. One scheduler key holds the countdown, and `shown_` picks its length
 * and limits the hints. A touch cancels countdown and hand, and lifting the finger starts the same
 * wait afresh without resetting `shown_`. The hint node is found by name, as it may already have
 * removed itself, so no pointer to it is kept.
 */
#include "game/IdleHint.hpp"

#include "app/Util.hpp"
#include "game/GameAssets.hpp"

#include "engine/action/CompositeActions.hpp"
#include "engine/action/InstantActions.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/base/Log.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/EventDispatcher.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Sprite.hpp"

#include <iterator>

using namespace engine;

namespace {

constexpr const char* kTimerKey = "idleHint";
constexpr const char* kHandPicture = "hint/hand.png";
constexpr const char* kRingPicture = "hint/ring.png";
// The fingertip in the hand picture, as a share of its size from the bottom-left (tools/assets: HAND_TIP).
const Vec2 kFingertip{34.0f / 96, 1 - 6.0f / 120};
// Big enough to see from across the picture; the picture stays small in the assets.
constexpr float kHandScale = 1.25f;
// Where the fingertip rests between taps, from the point it taps.
const Vec2 kTapRest{16, -22};
// Before the scene graph: the hint hears every touch, also one that a button or a box takes.
constexpr int kListenerPriority = -1;

// Follows the length of `kWaits`, so another entry there adds another hint.
constexpr int kHintCount = static_cast<int>(std::size(IdleHint::kWaits));

} // namespace

IdleHint::IdleHint(Node* owner, int zOrder) : owner_(owner), zOrder_(zOrder) {}

// The listener's callbacks capture `this`, so the dispatcher must drop them before the object
// goes.
IdleHint::~IdleHint() {
    if (listener_)
        Director::shared().getEventDispatcher().removeEventListener(listener_.get());
}

bool IdleHint::enabled() {
    return Settings::shared().getBoolForKey("idle_hints", true);
}

// Disarms first, so an earlier hint ends even when the setting is now off. With a finger still
// down no countdown starts here; `onTouchEnded` starts it.
void IdleHint::arm(Step step) {
    disarm();
    if (!owner_ || !enabled())
        return;
    listen();
    step_ = std::move(step);
    armed_ = true;
    shown_ = 0;
    if (!fingerDown_)
        wait();
}

// The listener stays registered, so `fingerDown_` remains right for the next `arm`. `armed_` is
// set only with a non-null owner, which is why `owner_` goes unchecked here.
void IdleHint::disarm() {
    if (!armed_)
        return;
    armed_ = false;
    owner_->unschedule(kTimerKey);
    removeHand(nullptr);
}

bool IdleHint::isShowing() const {
    return owner_ && owner_->getChildByName(kNodeName) != nullptr;
}

void IdleHint::listen() {
    if (listener_)
        return;
    listener_ = RefPtr<EventListenerTouchOneByOne>(EventListenerTouchOneByOne::create());
    listener_->setSwallowTouches(false);
    // Only finger 0 is a touch of the game; it is claimed (never swallowed) so that its end is heard.
    listener_->onTouchBegan = [this](Touch* touch, Event*) {
        if (touch->getId() != 0)
            return false;
        onTouchBegan();
        return true;
    };
    listener_->onTouchEnded = [this](Touch*, Event*) { onTouchEnded(); };
    // A cancelled touch counts as lifted; otherwise `fingerDown_` would stay true and hold back
    // the countdown.
    listener_->onTouchCancelled = [this](Touch*, Event*) { onTouchEnded(); };
    Director::shared().getEventDispatcher().addEventListenerWithFixedPriority(listener_.get(),
                                                                              kListenerPriority);
}

// Untouched and never quiet, the hints fall due 7, 19 and 37 seconds after arming (7, then 12,
// then 18 more).
void IdleHint::wait() {
    if (!armed_ || shown_ >= kHintCount)
        return;
    owner_->scheduleOnce([this](float) { show(); }, kWaits[shown_], kTimerKey);
}

void IdleHint::show() {
    if (!armed_ || Util::shared()->isGameExiting)
        return;
    if (step_.quiet && step_.quiet()) {
        // `shown_` has not grown yet, so this round has the same length and uses up no hint.
        wait();
        return;
    }
    ++shown_;
    log("IdleHint: %s, hint %d of %d", step_.name.c_str(), shown_, kHintCount);
    removeHand(nullptr);
    if (step_.speak)
        step_.speak();

    // Both points are read once per hint; the hand does not follow a target that moves while it
    // shows.
    const Vec2 target = step_.target ? owner_->convertToNodeSpace(step_.target()) : Vec2();
    const Vec2 to = step_.to ? owner_->convertToNodeSpace(step_.to()) : target;
    Node* hint = Node::create();
    hint->setName(kNodeName);
    owner_->addChild(hint, zOrder_);

    Sprite* ring = gameassets::fileSprite(kRingPicture);
    ring->setPosition(target);
    ring->setScale(0.4f);
    hint->addChild(ring);
    // The zero-length actions put the ring back to small and opaque before each repeat. A round
    // lasts 1.2 s, the same as the tap's 0.35 + 0.2 + 0.35 + 0.3, so the two keep in step.
    ring->runAction(RepeatForever::create(
        Sequence::create({Spawn::create({ScaleTo::create(0.8f, 1.0f), FadeTo::create(0.8f, 0)}),
                          DelayTime::create(0.4f), ScaleTo::create(0, 0.4f), FadeTo::create(0, 255)})));

    Sprite* hand = gameassets::fileSprite(kHandPicture);
    // Anchored at the fingertip, the hand scales around that point and its position is where the
    // finger points.
    hand->setAnchorPoint(kFingertip);
    hand->setScale(kHandScale);
    hint->addChild(hand);
    if (step_.gesture == Gesture::Tap) {
        hand->setPosition(target + kTapRest);
        hand->runAction(RepeatForever::create(
            Sequence::create({MoveTo::create(0.35f, target), DelayTime::create(0.2f),
                              MoveTo::create(0.35f, target + kTapRest), DelayTime::create(0.3f)})));
    } else {
        hand->setPosition(target);
        // The zero-length move takes the hand back to `target` while it is faded out, before the
        // next round. Drag takes 1.9 s a round, Scrub 2.7 s.
        std::vector<FiniteTimeAction*> moves{MoveTo::create(0, target), FadeIn::create(0.2f),
                                             DelayTime::create(0.3f), MoveTo::create(0.9f, to)};
        if (step_.gesture == Gesture::Scrub)
            for (int i = 0; i < 2; ++i) {
                moves.push_back(MoveTo::create(0.2f, to + Vec2(-25, 0)));
                moves.push_back(MoveTo::create(0.2f, to + Vec2(25, 0)));
            }
        moves.push_back(FadeOut::create(0.3f));
        moves.push_back(DelayTime::create(0.2f));
        hand->runAction(RepeatForever::create(Sequence::createWithArray(moves)));
    }
    hint->runAction(Sequence::create({DelayTime::create(kShowSeconds), RemoveSelf::create()}));
    // The next wait runs from the moment this hint appears, so it includes the seconds the hand is
    // on screen.
    wait();
}

void IdleHint::removeHand(const char* why) {
    Node* hint = owner_ ? owner_->getChildByName(kNodeName) : nullptr;
    if (!hint)
        return;
    if (why)
        log("IdleHint: %s, the hint is removed by %s", step_.name.c_str(), why);
    hint->removeFromParentAndCleanup(true);
}

void IdleHint::onTouchBegan() {
    fingerDown_ = true;
    if (!armed_)
        return;
    owner_->unschedule(kTimerKey);
    removeHand("a touch");
}

void IdleHint::onTouchEnded() {
    fingerDown_ = false;
    // A countdown that is already running is left alone, not restarted.
    if (armed_ && !owner_->isScheduled(kTimerKey))
        wait();
}
