/*
 * Runs a tooth-brushing stage in three played steps: tap the character awake, rub the brush over
 * it until the foam is full, then hold a cup to it until the foam is rinsed off. Touch handlers
 * only change flags and counters (`tapCount`, `isBrushDone`, `isPouring`, `foamLevel`), and
 * `update` reads them and is the one place where `step` moves on. Each finished step gives a card,
 * and the next narration and idle hint follow two seconds after the first two. `initLayer` builds
 * the nodes once and `initGame` sets the starting state; nothing advances until `startGame`
 * schedules `update`.
 */
#include "game/BrushTeethLayer.hpp"

#include "app/Util.hpp"
#include "game/GameAssets.hpp"
#include "game/GameScene.hpp"

#include "engine/action/CompositeActions.hpp"
#include "engine/action/InstantActions.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/assets/SpriteFrameCache.hpp"
#include "engine/audio/AudioEngine.hpp"
#include "engine/base/Log.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/EventDispatcher.hpp"
#include "engine/scene/Layer.hpp"
#include "engine/scene/Skeleton.hpp"
#include "engine/scene/Sprite.hpp"
#include "engine/scene/Touch.hpp"

#include <cmath>
#include <cstdio>

using namespace engine;

namespace {

// How one character looks in the stage; y values are measured down from the top edge.
struct CharacterLook {
    // Matched by value in `lookOf`, not used as an index: the last row sits at position 5 but has
    // id 6.
    int gameId;
    // Becomes `mouthPoint`, where the brush rests, around which the foam is placed and where the
    // drag hints end.
    Vec2 mouth;
    // Where the skeleton of the brushing scene stands. The intro skeleton has one fixed place for
    // all characters.
    Vec2 body;
    const char* introSkeleton;
    const char* brushSkeleton;
    // Index of the foam and icon frames in the stage's sheet; -1: loose pictures of the stage folder.
    int frameIndex;
};

// The y values are flipped with `H - y` when used: on a screen 640 high, a mouth at 312 lands at
// 328 from the bottom.
constexpr CharacterLook kLooks[] = {
    {0, {553, 312}, {500, 285}, "habit_tooth_1_a", "habit_tooth_2_a", 0},              // dabbin
    {1, {553.5f, 312.5f}, {508.5f, 283.5f}, "habit_tooth_1_a", "habit_tooth_2_a", -1}, // zimmi
    {2, {553, 312}, {510, 307}, "habit_tooth_1_b", "habit_tooth_2_b", 1},              // dunka
    {3, {553.5f, 312.5f}, {500, 283}, "habit_tooth_1_a", "habit_tooth_2_a", -1},       // fiffa
    {4, {549, 348.5f}, {500, 266.5f}, "habit_tooth_1_a", "habit_tooth_2_a", -1},       // tewin
    {6, {560, 297}, {522, 290}, "habit_tooth_1_a", "habit_tooth_2_a", -1},             // wumpo
};

constexpr int kDunka = 2;
// Both rests are measured down from the top, like the looks. The cup is anchored at its foot and
// the held cup is not, so the held one rests 67 points higher (389 - 322).
const Vec2 kCupRest{908, 389};
const Vec2 kHeldCupRest{908, 322};

// Never fails: an id without a row, such as 5, is logged and gets the first look, so callers can
// use the reference unchecked.
const CharacterLook& lookOf(int gameId) {
    for (const CharacterLook& look : kLooks)
        if (look.gameId == gameId)
            return look;
    log("____ %s, UNKNOWN CHARACTER :: %d", "BrushTeethLayer", gameId);
    return kLooks[0];
}

// `pattern` must hold exactly one int conversion. Index 1 turns "02_b_1_%d.png" into
// "02_b_1_1.png"; a result over 63 characters is cut.
std::string indexed(const char* pattern, int index) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, index);
    return name;
}

// Null when the skeleton cannot be loaded. The stage goes on without it, so each user of the
// result has to check it.
Skeleton* loadSkeleton(const std::string& folder, const std::string& name) {
    Skeleton* skeleton =
        Skeleton::createWithJsonFile(folder + name + ".json", folder + name + ".atlas", 1.0f);
    if (!skeleton)
        log("____ %s, SKELETON IS NOT CONSIST :: %s", "BrushTeethLayer", (folder + name).c_str());
    return skeleton;
}

// Accepts null because the skeletons are optional; `placeNode` does the same for positions.
void showNode(Node* node, bool visible) {
    if (node)
        node->setVisible(visible);
}

void placeNode(Node* node, const Vec2& position) {
    if (node)
        node->setPosition(position);
}

} // namespace

// `index` is the number of the finished step, 0 to 2. Character 2 has its own first two cards and
// shares the third: index 1 gives "05.png" for it and "02.png" for the others.
const char* BrushTeethLayer::cardName(int gameId, int index) {
    static const char* const dunka[] = {"04.png", "05.png", "03.png"};
    static const char* const others[] = {"01.png", "02.png", "03.png"};
    if (index < 0 || index > 2)
        return "";
    return gameId == kDunka ? dunka[index] : others[index];
}

BrushTeethLayer* BrushTeethLayer::createLayer(const std::string& stageFolder) {
    return engine::makeAutoreleased(new BrushTeethLayer(),
                                    [&](BrushTeethLayer& stage) { return stage.initLayer(stageFolder); });
}

bool BrushTeethLayer::initLayer(const std::string& folder) {
    if (!HabitFormat::init())
        return false;
    stageFolder = folder;
    // `initGame` removes whatever characters these point to before loading new ones, so they must
    // be null before its first run.
    introCharacter = nullptr;
    brushCharacter = nullptr;

    auto* listener = EventListenerTouchOneByOne::create();
    // Touches go on to other listeners as well, even when this layer has accepted them.
    listener->setSwallowTouches(false);
    listener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    listener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
    listener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    listener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
    Director::shared().getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, this);

    // `initGame` works on the layers, foam sprites and cups made here, so this order is fixed.
    initEnvironment();
    initGame();
    return true;
}

void BrushTeethLayer::initEnvironment() {
    SpriteFrameCache& frames = SpriteFrameCache::shared();
    // The sheets must be in the cache before the first frame is asked for by name, here and later
    // in `initGame` and `grantCard`.
    frames.addSpriteFramesWithFile(stageFolder + "data_item.plist", stageFolder + "data_item.png");
    frames.addSpriteFramesWithFile(stageFolder + "data_card.plist", stageFolder + "data_card.png");

    const float W = screenSize.width, H = screenSize.height;
    const CharacterLook& look = lookOf(Util::shared()->gameId);
    mouthPoint = Vec2(look.mouth.x, H - look.mouth.y);

    introLayer = Layer::create();
    introLayer->setAnchorPoint(Vec2(0, 0));
    introLayer->setPosition(0, 0);
    addChild(introLayer);
    introBackground = gameassets::fileSprite(stageFolder + "01_back.jpg");
    introBackground->setAnchorPoint(Vec2(0, 0));
    introBackground->setPosition(0, 0);
    introLayer->addChild(introBackground, 0);

    brushLayer = Layer::create();
    brushLayer->setAnchorPoint(Vec2(0, 0));
    // Waits one screen width to the right. `update` later slides both layers left by that width,
    // which brings this one to x = 0.
    brushLayer->setPosition(W, 0);
    addChild(brushLayer);
    brushBackground = gameassets::fileSprite(stageFolder + "02_back.jpg");
    brushBackground->setAnchorPoint(Vec2(0, 0));
    brushBackground->setPosition(0, 0);
    brushLayer->addChild(brushBackground, 0);

    // The foams and the brush share z-order 2, so the order of adding decides: the brush is drawn
    // over `foamA` and under `foamB`.
    foamA = Sprite::create();
    foamA->setPosition(mouthPoint.x - 40, mouthPoint.y);
    brushLayer->addChild(foamA, 2);
    brush = gameassets::frameSprite("02_b_2.png");
    brush->setPosition(mouthPoint);
    brushLayer->addChild(brush, 2);
    foamB = Sprite::create();
    foamB->setPosition(mouthPoint.x - 20, mouthPoint.y + 10);
    brushLayer->addChild(foamB, 2);

    cup = gameassets::frameSprite("02_c_1.png");
    cup->setAnchorPoint(Vec2(0.5f, 0));
    cup->setPosition(kCupRest.x, H - kCupRest.y);
    brushLayer->addChild(cup, 3);
    heldCup = gameassets::frameSprite("02_d_5.png");
    heldCup->setPosition(kHeldCupRest.x, H - kHeldCupRest.y);
    brushLayer->addChild(heldCup, 3);

    char json[256], atlas[256];
    std::snprintf(json, sizeof json, "%shabit_tooth_2_d.json", stageFolder.c_str());
    std::snprintf(atlas, sizeof atlas, "%shabit_tooth_2_d.atlas", stageFolder.c_str());
    // Loops from the start and is only shown or hidden afterwards. It is placed together with
    // `heldCup`, which it replaces on screen while water pours.
    pourAnimation = Skeleton::createWithJsonFile(json, atlas, 1.0f);
    if (pourAnimation) {
        pourAnimation->setPosition(kHeldCupRest.x, H - kHeldCupRest.y);
        brushLayer->addChild(pourAnimation, 3);
        pourAnimation->setAnimation(0, "2", true);
    } else {
        log("____ %s, SKELETON IS NOT CONSIST :: %s", "BrushTeethLayer", json);
    }
}

// Puts the play state back to the beginning. It replaces the characters but reuses the nodes from
// `initEnvironment`.
void BrushTeethLayer::initGame() {
    step = Step::Start;
    tapCount = 0;
    foamLevel = 0;
    isCupHeld = isPouring = isBrushDone = isCharacterBusy = isBrushHeld = false;

    const float W = screenSize.width, H = screenSize.height;
    const CharacterLook& look = lookOf(Util::shared()->gameId);
    std::string foamFirst, foamSecond, iconName;
    SpriteFrame* foamFirstFrame = nullptr;
    SpriteFrame* foamSecondFrame = nullptr;
    SpriteFrameCache& frames = SpriteFrameCache::shared();
    // Characters with a frame index find foam and icon in the shared sheet; for the others each
    // picture is loaded as a file and its frame taken from a temporary sprite.
    if (look.frameIndex >= 0) {
        foamFirstFrame = frames.getSpriteFrameByName(indexed("02_b_1_%d.png", look.frameIndex));
        foamSecondFrame = frames.getSpriteFrameByName(indexed("02_b_4_%d.png", look.frameIndex));
        iconName = indexed("02_e_4_%d.png", look.frameIndex);
    } else {
        if (Sprite* picture = Sprite::create(stageFolder + "02_b_1.png"))
            foamFirstFrame = picture->getSpriteFrame();
        if (Sprite* picture = Sprite::create(stageFolder + "02_b_4.png"))
            foamSecondFrame = picture->getSpriteFrame();
        iconName = "02_e_4.png";
        // The gauge is given its icon by name, so the loose picture is entered in the frame cache
        // under that name first.
        if (Sprite* picture = Sprite::create(stageFolder + iconName))
            if (picture->getSpriteFrame())
                frames.addSpriteFrame(picture->getSpriteFrame(), iconName);
    }

    if (introCharacter)
        introCharacter->removeFromParentAndCleanup(true);
    introCharacter = loadSkeleton(stageFolder, look.introSkeleton);
    if (introCharacter) {
        introCharacter->setPosition(530, H - 303);
        introCharacter->setVisible(false);
        introLayer->addChild(introCharacter, 1);
        // The callback reads the member when it fires, so it shows the character current at that
        // time and does nothing if there is none.
        runAction(Sequence::create(
            {DelayTime::create(0.1f), CallFunc::create([this] { showNode(introCharacter, true); })}));
        // The wake animations do not loop, so each tap leads to one completion. Counting here
        // rather than at the touch means the scene moves on only after the third animation has
        // played out.
        introCharacter->setCompleteListener([this](auto&&...) {
            if (step == Step::Wake) {
                isCharacterBusy = false;
                ++tapCount;
            }
        });
    }

    if (brushCharacter)
        brushCharacter->removeFromParentAndCleanup(true);
    brushCharacter = loadSkeleton(stageFolder, look.brushSkeleton);
    if (brushCharacter) {
        brushCharacter->setPosition(look.body.x, H - look.body.y);
        brushLayer->addChild(brushCharacter, 1);
        brushCharacter->setAnimation(0, "1", true);
    }

    introLayer->setPosition(0, 0);
    brushLayer->setPosition(W, 0);

    if (foamFirstFrame)
        foamA->setSpriteFrame(foamFirstFrame);
    foamA->setOpacity(255);
    // Scale 0 hides the foam. Multiplying leaves it at 0, so it first appears when `onTouchMoved`
    // sets a size from the progress.
    foamA->setScale(0);
    if (foamSecondFrame)
        foamB->setSpriteFrame(foamSecondFrame);
    foamB->setOpacity(255);
    foamB->setScale(0);

    heldCup->setVisible(false);
    showNode(pourAnimation, false);
    brush->setVisible(true);

    initGageInterfaceLayer("02_e_1.png", "02_e_2.png", "02_e_3.png", iconName, Vec2(767, H - 523));
    brushLayer->addChild(gaugeLayer, 3);
}

void BrushTeethLayer::startGame() {
    scheduleUpdate();
    if (Util::shared()->isBackSound)
        playEffect(baseFolder + "narr_01.mp3", false);
    // `step` is still `Start` here, which is before `Wake`, so the hint is accepted.
    armIdleHint(Step::Wake);
}

// ---------------------------------------------------------------------------------------------------------
// Idle hints

void BrushTeethLayer::armIdleHint(Step forStep) {
    // The later hints are armed from a two-second delay. If the child has already finished that
    // step by then, the hint would point at something past.
    if (step > forStep)
        return;
    IdleHint::Step hint;
    // The functions in the hint read the nodes when called, so quiet state and positions are those
    // of that moment, not of the arming.
    hint.quiet = [this] { return isIdleHintQuiet(); };
    if (forStep == Step::Wake) {
        hint.name = "wake";
        hint.speak = [this] { playEffect(baseFolder + "narr_01.mp3", false); };
        hint.target = [this] {
            return introCharacter ? introLayer->convertToWorldSpace(introCharacter->getPosition())
                                  : Vec2(screenSize.width / 2, screenSize.height / 2);
        };
    } else if (forStep == Step::Brush) {
        hint.name = "brush";
        hint.gesture = IdleHint::Gesture::Scrub;
        hint.speak = [this] { playEffect(baseFolder + "narr_02.mp3", false); };
        // The handle reaches left from the bristles at the mouth.
        hint.target = [this] {
            // The brush position is the middle of its picture, so a brush 300 wide is pointed at
            // 90 points to the left of it.
            const Size size = brush->getContentSize();
            return brushLayer->convertToWorldSpace(brush->getPosition() + Vec2(-size.width * 0.3f, 0));
        };
        hint.to = [this] { return brushLayer->convertToWorldSpace(mouthPoint); };
    } else {
        hint.name = "cup";
        hint.gesture = IdleHint::Gesture::Drag;
        hint.speak = [this] { playEffect(baseFolder + "narr_03.mp3", false); };
        hint.target = [this] {
            // The cup's position is its foot, so half the height is added to point at its middle.
            return brushLayer->convertToWorldSpace(cup->getPosition() +
                                                   Vec2(0, cup->getContentSize().height * 0.5f));
        };
        hint.to = [this] { return brushLayer->convertToWorldSpace(mouthPoint); };
    }
    idleHint.arm(std::move(hint));
}

// Also quiet while the layers slide, since the positions the hint points at are still moving, and
// when there is no game scene.
bool BrushTeethLayer::isIdleHintQuiet() const {
    const GameScene* scene = gameScene;
    return !scene || scene->isPaused || scene->isBusy || isCharacterBusy || !isStepSceneOnScreen();
}

// ---------------------------------------------------------------------------------------------------------
// Play loop

void BrushTeethLayer::setBrushCharacterAnimation(const char* name) {
    if (!brushCharacter)
        return;
    // An animation changes only what it has keys for. Without this reset, parts moved by the
    // previous animation would keep their last pose.
    brushCharacter->setToSetupPose();
    brushCharacter->setAnimation(0, name, true);
}

void BrushTeethLayer::grantCard(int index) {
    const char* name = cardName(Util::shared()->gameId, index);
    SpriteFrame* frame = SpriteFrameCache::shared().getSpriteFrameByName(name);
    if (!frame)
        log("____ %s, IMAGE IS NOT CONSIST :: %s", "BrushTeethLayer", name);
    if (delegate)
        delegate->cardFormat(frame, 1000);
}

// Only one loop id is kept, so a running loop must be stopped before another starts, or it could
// no longer be reached.
void BrushTeethLayer::stopLoopEffect() {
    AudioEngine::stop(effectId);
}

void BrushTeethLayer::startLoopEffect(const std::string& file) {
    // With sound off, -1 takes the place of a playing id.
    effectId = Util::shared()->isBackSound ? AudioEngine::play2d(file, true, 1.0f) : -1;
}

// Moves all three cup nodes but leaves their visibility to the caller.
void BrushTeethLayer::putCupBack() {
    const float H = screenSize.height;
    cup->setPosition(kCupRest.x, H - kCupRest.y);
    heldCup->setPosition(kHeldCupRest.x, H - kHeldCupRest.y);
    placeNode(pourAnimation, Vec2(kHeldCupRest.x, H - kHeldCupRest.y));
}

void BrushTeethLayer::update(float) {
    Util* util = Util::shared();
    GameScene* scene = gameScene;
    if (util->isGameExiting || !scene || scene->isPaused || scene->isBusy)
        return;
    // Past the pause check above, so play has resumed. The old gesture is closed before the steps
    // below look at the held flags.
    endGestureLiftedWhilePaused();
    const float W = screenSize.width, H = screenSize.height;

    if (step == Step::Start)
        step = Step::Wake;

    if (step == Step::Wake) {
        // Three completed wake animations take `tapCount` from 0 to 3.
        if (tapCount != 3)
            return;
        tapCount = 4;
        idleHint.disarm();
        grantCard(0);
        // The delay equals the two-second slide below, so the narration and hint start when the
        // brushing scene has arrived.
        runAction(Sequence::create({DelayTime::create(2), CallFunc::create([this] {
                                        playEffect(baseFolder + "narr_02.mp3", false);
                                        armIdleHint(Step::Brush);
                                    })}));
        step = Step::Brush;
        introLayer->runAction(MoveBy::create(2, Vec2(-W, 0)));
        brushLayer->runAction(MoveBy::create(2, Vec2(-W, 0)));
        showGageInterfaceLayer();
    }

    if (step == Step::Brush) {
        if (!isBrushDone)
            return;
        // The foam can fill up with the finger still down. Letting go here means the later touch
        // end finds nothing held and does not touch the brush again.
        if (isBrushHeld) {
            isBrushHeld = false;
            brush->setPosition(mouthPoint);
            brush->setVisible(false);
            setBrushCharacterAnimation("3");
        }
        idleHint.disarm();
        runAction(Sequence::create({DelayTime::create(2), CallFunc::create([this] {
                                        playEffect(baseFolder + "narr_03.mp3", false);
                                        armIdleHint(Step::Rinse);
                                    })}));
        stopLoopEffect();
        grantCard(1);
        step = Step::Rinse;
        playAniamtion(cup, "Pulse");
        clearAwayGageInterfaceLayer();
    }

    if (step == Step::Rinse) {
        // Foam fades only while water pours, and keeps its level when the cup is taken away. From
        // 255 it drops by 2 per update down to 1, then is held at 0: 128 pouring updates.
        if (foamLevel > 0 && isPouring) {
            foamLevel = foamLevel - 2 > 0 ? foamLevel - 2 : 0;
            foamA->setOpacity(static_cast<uint8_t>(foamLevel));
            foamB->setOpacity(static_cast<uint8_t>(foamLevel));
        }
        if (foamLevel != 0)
            return;
        // The finger may still hold the cup. Once `step` is `Done`, the touch end no longer
        // handles it, so the cup is put back here.
        if (isCupHeld) {
            isCupHeld = false;
            cup->setVisible(true);
            cup->setPosition(kCupRest.x, H - kCupRest.y);
            heldCup->setVisible(false);
            showNode(pourAnimation, false);
            heldCup->setPosition(kHeldCupRest.x, H - kHeldCupRest.y);
            placeNode(pourAnimation, Vec2(kHeldCupRest.x, H - kHeldCupRest.y));
        }
        idleHint.disarm();
        // Stopping the pulse leaves the cup at whatever scale it had reached, hence the reset to
        // 1.
        cup->stopAllActions();
        cup->setScale(1);
        stopLoopEffect();
        grantCard(2);
        step = Step::Done;
        const int gameId = util->gameId;
        const char* happy = gameId == 0        ? "snd_dabbin_happy.mp3"
                            : gameId == kDunka ? "snd_dunka_happy.mp3"
                                               : "snd_happy.mp3";
        std::string happyFile = stageFolder + happy;
        runAction(Sequence::create(
            {DelayTime::create(1), CallFunc::create([this, happyFile] { playEffect(happyFile, false); })}));
        setBrushCharacterAnimation("4");
        runAction(Sequence::create({DelayTime::create(4), CallFunc::create([this] { endGame(); })}));
        // Makes `update` return early and `onTouchBegan` refuse touches during the four seconds
        // before `endGame`.
        scene->isBusy = true;
    }
}

bool BrushTeethLayer::onTouchBegan(Touch* touch, Event*) {
    Util* util = Util::shared();
    GameScene* scene = gameScene;
    // Only finger 0 plays. `touchStart` is called last but one, so it runs only for touches the
    // earlier checks let through. Returning false means this touch sends no move or end here.
    if (!scene || scene->isPaused || scene->isBusy || touch->getId() != 0 || !isStepSceneOnScreen() ||
        !scene->touchStart() || util->isGamePaused)
        return false;
    // A finger lifted under the pause box lets go before a new one takes anything.
    endGestureLiftedWhilePaused();
    const Vec2 location = touch->getLocation();
    scene->showEffect(location);

    // Compares a touch in screen space with a position in layer space. That holds only because
    // `isStepSceneOnScreen` has made sure the layer lies at the origin; the brush test below
    // relies on it too.
    if (step == Step::Wake && !isCharacterBusy && introCharacter &&
        isCollidedAsPositionWithOffset(location, introCharacter->getPosition(), 200)) {
        playEffect(baseFolder + "snd_paste.mp3", false);
        // Keeps the index inside the three names. Counts 0, 1 and 2 play "1", "2" and "3", and the
        // busy flag blocks further taps until the animation completes.
        if (tapCount >= 0 && tapCount <= 2) {
            isCharacterBusy = true;
            const char* names[] = {"1", "2", "3"};
            introCharacter->setAnimation(0, names[tapCount], false);
        }
    }
    if (step == Step::Brush && !isBrushHeld && brushCharacter &&
        isCollidedAsPositionWithOffset(location, brushCharacter->getPosition(), 100)) {
        isBrushHeld = true;
        brush->setPosition(location);
        startLoopEffect(baseFolder + "snd_chika.mp3");
        setBrushCharacterAnimation("2");
    }
    // No distance test: a touch anywhere picks up the cup, which jumps to the finger. If that is
    // already near the character, the pouring starts at once.
    if (step == Step::Rinse && !isCupHeld) {
        isCupHeld = true;
        cup->setVisible(false);
        heldCup->setVisible(true);
        showNode(pourAnimation, false);
        cup->setPosition(location);
        heldCup->setPosition(location);
        placeNode(pourAnimation, location);
        manageCupSpillingWater();
    }
    return true;
}

// True when the layer of the current step lies at the screen origin, with half a point of
// tolerance for rounding. During the slide it is false, which blocks touches and hints.
bool BrushTeethLayer::isStepSceneOnScreen() const {
    const Layer* played = step <= Step::Wake ? introLayer : brushLayer;
    if (!played)
        return false;
    const Vec2 origin = played->convertToWorldSpace(Vec2(0, 0));
    return std::fabs(origin.x) < 0.5f && std::fabs(origin.y) < 0.5f;
}

void BrushTeethLayer::onTouchMoved(Touch* touch, Event*) {
    if (Util::shared()->isGamePaused)
        return;
    const Vec2 location = touch->getLocation();
    if (step == Step::Brush && isBrushHeld) {
        brush->setPosition(location);
        if (!isBrushDone && brushCharacter &&
            isCollidedAsPositionWithOffset(brush->getPosition(), brushCharacter->getPosition(), 100)) {
            // Progress counts move events over the character, not distance: at 0.8 each, about 319
            // of them fill the foam to 255.
            foamLevel += 0.8f;
            if (foamLevel >= 255) {
                foamLevel = 255;
                isBrushDone = true;
            }
            // The foam swells twice, shrinks twice, then snaps to a size that follows the progress.
            const int phase = foamA->getTag();
            if (phase == -1 || phase == 0 || phase == 1 || phase == 2) {
                const float factor = phase <= 0 ? 1.05f : 0.96f;
                const float scale = foamA->getScale() * factor;
                foamA->setScale(scale);
                foamB->setScale(scale);
                foamA->setTag(phase + 1);
            } else {
                // At level 40 the size is 0.8. Growth ends near level 75: once the scale has
                // reached 1.5, each later snap returns it to 1.5.
                const float scale = foamA->getScale() < 1.5f ? foamLevel * 0.02f : 1.5f;
                foamA->setScale(scale);
                foamB->setScale(scale);
                foamA->setTag(-1);
            }
            progressGageInterfaceLayer(foamLevel / 255);
        }
    }
    if (step == Step::Rinse && isCupHeld) {
        cup->setPosition(location);
        heldCup->setPosition(location);
        placeNode(pourAnimation, location);
        manageCupSpillingWater();
    }
}

void BrushTeethLayer::onTouchEnded(Touch*, Event*) {
    if (Util::shared()->isGamePaused) {
        // The game stands still under the pause box: the gesture ends when play resumes. Its sound (paused
        // with everything) ends now, so that the resume does not bring it back with no finger down.
        if ((step == Step::Brush && isBrushHeld) || (step == Step::Rinse && isCupHeld)) {
            // Set only when something was held, so a plain tap under the pause box leaves nothing
            // to finish.
            liftedWhilePaused_ = true;
            stopLoopEffect();
        }
        return;
    }
    endGesture(true);
}

// Called from both `update` and `onTouchBegan`, because a new touch can arrive before the first
// update after the pause.
void BrushTeethLayer::endGestureLiftedWhilePaused() {
    if (!liftedWhilePaused_)
        return;
    liftedWhilePaused_ = false;
    // The loop was already stopped when the finger was lifted.
    endGesture(false);
}

// Puts the held thing back but keeps `foamLevel`, so the child can let go and carry on. It does
// nothing when neither brush nor cup is held.
void BrushTeethLayer::endGesture(bool stopSound) {
    if (step == Step::Brush && isBrushHeld) {
        isBrushHeld = false;
        if (stopSound)
            stopLoopEffect();
        brush->setPosition(mouthPoint);
        setBrushCharacterAnimation("3");
    }
    if (step == Step::Rinse && isCupHeld) {
        isCupHeld = false;
        if (stopSound)
            stopLoopEffect();
        putCupBack();
        // The character goes back to animation "3" only if it was being rinsed; otherwise it is
        // not disturbed.
        if (isPouring) {
            isPouring = false;
            setBrushCharacterAnimation("3");
        }
        cup->setVisible(true);
        heldCup->setVisible(false);
        showNode(pourAnimation, false);
    }
}

void BrushTeethLayer::onTouchCancelled(Touch* touch, Event* event) {
    onTouchEnded(touch, event);
}

// Starts and stops the pouring as the held cup crosses the reach of the character. It acts only
// when `isPouring` has to change, so moving the cup within reach does not restart the sound or
// animation.
void BrushTeethLayer::manageCupSpillingWater() {
    // Both nodes are set to the finger's position, so the held cup can stand in when the pour
    // skeleton did not load.
    const Vec2 spout = pourAnimation ? pourAnimation->getPosition() : heldCup->getPosition();
    const bool pours =
        brushCharacter && isCollidedAsPositionWithOffset(spout, brushCharacter->getPosition(), 150);
    if (isPouring && !pours) {
        isPouring = false;
        cup->setVisible(false);
        heldCup->setVisible(true);
        showNode(pourAnimation, false);
        stopLoopEffect();
        setBrushCharacterAnimation("3");
    }
    if (!isPouring && pours) {
        isPouring = true;
        cup->setVisible(false);
        heldCup->setVisible(false);
        showNode(pourAnimation, true);
        startLoopEffect(baseFolder + "snd_gaggle.mp3");
        setBrushCharacterAnimation("2");
    }
}
