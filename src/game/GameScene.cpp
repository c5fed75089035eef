/*
 * Prepares what a game scene shares and carries the player from the opening picture into play.
 * init loads sheets, strings and the layout and builds the card row and stop button; it must
 * succeed before initOpeningScene, which uses the folder, face values and stopMenu. From there
 * control passes through timed callbacks: menuEnableCallback unlocks the picture,
 * menuStartCallback answers the tap with a darkening curtain, and startGame removes the opening.
 * isBusy stays true along this path, and clearing it together with gameStarted is the signal a
 * derived scene polls for. The remaining functions are helpers for sound, touches, fades and the
 * view.
 */
#include "game/GameScene.hpp"

#include "app/Util.hpp"
#include "game/GameAssets.hpp"
#include "game/GameSceneInternal.hpp"
#include "ui/MyMenuItem.hpp"

#include "engine/action/CompositeActions.hpp"
#include "engine/action/InstantActions.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/assets/Animation.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/assets/SpriteFrameCache.hpp"
#include "engine/audio/AudioEngine.hpp"
#include "engine/audio/SoundPause.hpp"
#include "engine/base/Log.hpp"
#include "engine/render/View.hpp"
#include "engine/runtime/Clock.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Label.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/MenuItem.hpp"
#include "engine/scene/Sprite.hpp"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>

// The frame of the game scene: resources, texts and layout, the faces, the opening and the services the
// stages use. Pause and exit, the card row and the ending are GameScenePause.cpp, GameSceneCards.cpp and
// GameSceneEnding.cpp.

using namespace engine;

namespace {

constexpr const char* kCaptionFont = "font/BMJUA_ttf.ttf";
// Links initOpeningScene, which tags the caption, with menuStartCallback, which looks it up to
// hide it.
constexpr int kOpeningCaptionTag = 0;

// A layout number as an int; values beyond the int range stick to its ends instead of overflowing.
int clampedInt(double value) {
    // A double holds both int limits exactly, so the clamp is not blurred by rounding. 3000000000
    // becomes 2147483647, and fractions are cut toward zero, so 120.9 becomes 120.
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(value, lowest, highest));
}

// One face of the layout file: position measured down from the top edge, width, angle, face id.
// An absent member means no face; a member that is not five numbers is logged and means no face too.
void readFaceValues(const rapidjson::Value& document, const char* member, float height, Vec2& position,
                    int& width, int& angle, int& faceId) {
    auto found = document.FindMember(member);
    if (found == document.MemberEnd()) {
        // Only the id is reset on this path; position, width and angle keep their old values, so
        // callers must test faceId before using them.
        faceId = -1;
        return;
    }
    const rapidjson::Value& values = found->value;
    // The size test comes first and the loop stops at the first failure, so a short array is not
    // indexed past its end.
    bool valid = values.IsArray() && values.Size() >= 5;
    for (rapidjson::SizeType i = 0; valid && i < 5; ++i)
        valid = values[i].IsNumber();
    if (!valid) {
        log("____ %s, LAYOUT VALUE IS NOT FIVE NUMBERS :: %s", "GameScene", member);
        faceId = -1;
        return;
    }
    // The file measures y downward while node positions grow upward: with a height of 614, a
    // stored 200 becomes 414.
    position =
        Vec2(static_cast<float>(values[0].GetDouble()), height - static_cast<float>(values[1].GetDouble()));
    width = clampedInt(static_cast<float>(values[2].GetDouble()));
    angle = clampedInt(static_cast<float>(values[3].GetDouble()));
    // An id written as 5.0 is not an int to the parser, so it takes the second branch and still
    // gives 5.
    faceId = values[4].IsInt() ? values[4].GetInt() : clampedInt(values[4].GetDouble());
}

// A missing member and one of another type both give an empty string. The explicit length keeps
// text that follows an escaped zero character.
std::string stringMember(const rapidjson::Value& document, const char* member) {
    auto found = document.FindMember(member);
    if (found == document.MemberEnd() || !found->value.IsString())
        return "";
    return std::string(found->value.GetString(), found->value.GetStringLength());
}

} // namespace

namespace gamescene {

// Returns null when the label cannot be created, so callers test the result before placing it.
Label* makeCaption(const std::string& text) {
    Label* label = Label::createWithTTF(text, kCaptionFont, 36, Size(), TextHAlignment::CENTER);
    if (!label)
        return nullptr;
    label->enableOutline(Color4B::BLACK, 2);
    label->enableShadow(Color4B::BLACK, Size(0, -3), 0);
    label->setAdditionalKerning(-1);
    label->setLineHeight(45);
    return label;
}

// Opacity 255 gives a cover that hides the scene at once; 0 gives a curtain that starts invisible
// and is faded in.
LayerColor* blackLayer(uint8_t opacity) {
    Size size = Director::shared().getVisibleSize();
    return LayerColor::create(Color4B{0, 0, 0, opacity}, size.width, size.height);
}

} // namespace gamescene

using gamescene::blackLayer;
using gamescene::makeCaption;

// ---------------------------------------------------------------------------------------------------------
// Frame

GameScene::~GameScene() {
    // A scene that goes while its pause box is open must not keep the sound of the next screen held.
    if (soundHeld_)
        SoundPause::drop(SoundPause::Reason::GAME);
}

// A derived class must set slotCount before calling this, as the card row is built here. Util's
// gameKind and gameId must already be chosen too, because they form the resource folder.
bool GameScene::init() {
    if (!Layer::init())
        return false;
    Util* util = Util::shared();
    util->isGameExiting = false;
    opImage = "op.jpg";
    edImage = "ed.jpg";

    auto* keyboard = EventListenerKeyboard::create();
    keyboard->onKeyReleased = [this](KeyCode key, Event* event) { onKeyReleased(key, event); };
    Director::shared().getEventDispatcher().addEventListenerWithSceneGraphPriority(keyboard, this);

    std::srand(static_cast<unsigned>(currentTimeSeconds()));
    // The back key stays blocked until the opening picture can be tapped; menuEnableCallback
    // releases it.
    backKeyBlocked = true;
    touchLocked = false;
    isExitAsked = false;

    // The folder is fixed here for the life of the scene. Kind 2 with id 3 gives "game2_3/" when
    // is_korean is 1 and "game2_3_en/" otherwise, which is also the result when the setting is
    // absent.
    bool korean = Settings::shared().getIntegerForKey("is_korean", 0) == 1;
    char folder[64];
    std::snprintf(folder, sizeof folder, "game%d_%d%s/", util->gameKind, util->gameId, korean ? "" : "_en");
    baseFolder = folder;

    SpriteFrameCache& frames = SpriteFrameCache::shared();
    frames.addSpriteFramesWithFile("img_box.plist", "img_box.png");
    frames.addSpriteFramesWithFile("img_effect.plist", "img_effect.png");
    // A missing frame is logged and left out, so the burst gets shorter instead of failing. All
    // ten frames at 0.05 s each last half a second.
    std::vector<SpriteFrame*> stars;
    for (int i = 0; i < 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "effectStar%d.png", i);
        if (SpriteFrame* frame = frames.getSpriteFrameByName(name))
            stars.push_back(frame);
        else
            log("____ %s, IMAGE IS NOT CONSIST :: %s", "GameScene", name);
    }
    AnimationCache::shared().addAnimation(Animation::createWithSpriteFrames(stars, 0.05f), "effect_anim");

    // Must be known before readLayout, which turns the stored distances from the top edge into y
    // positions with this height.
    visibleSize = Director::shared().getVisibleSize();
    gameStrings = loadGameStrings();
    readLayout();

    frames.addSpriteFramesWithFile("img_icon.plist", "img_icon.png");
    frames.addSpriteFramesWithFile("data_game.plist", "data_game.png");

    const float W = visibleSize.width, H = visibleSize.height;
    cardLayer = Layer::create();
    addChild(cardLayer, 12);
    // Slots are 75 apart, from x = 40 for slot 0 to x = 715 for slot 9 when there are ten. The
    // index is also the tag of the slot.
    for (int i = 0; i < slotCount; ++i) {
        Sprite* slot = gameassets::frameSprite("item_slot.png");
        slot->setPosition(40 + 75.0f * i, H - 40);
        cardLayer->addChild(slot, 0, i);
    }

    auto* stopItem = MyMenuItem::create(
        "option.png", [this](Ref* sender) { menuStopCallback(sender); }, true);
    stopItem->setPosition(W - 59, H - 59);
    stopItem->setScale(0.8f);
    stopMenu = Menu::create({stopItem});
    stopMenu->setPosition(0, 0);
    // Above the card row at 12, but below the opening at 99, which therefore covers the button.
    addChild(stopMenu, 20);
    return true;
}

StringTable GameScene::loadGameStrings() {
    bool korean = Settings::shared().getIntegerForKey("is_korean", 0) == 1;
    return loadStringTable(korean ? "strings_game.xml" : "strings_game_en.xml");
}

// An unknown key gives an empty string, so a gap in the table shows as missing text and not as an
// error.
std::string GameScene::text(const StringTable& table, const std::string& key) const {
    auto found = table.find(key);
    return found == table.end() ? std::string() : std::string(found->second);
}

void GameScene::readLayout() {
    char path[256];
    std::snprintf(path, sizeof path, "%sstrings.json", baseFolder.c_str());
    FileUtils& files = FileUtils::shared();
    std::vector<char> bytes = files.getDataFromFile(files.fullPathForFilename(path));
    readLayoutFrom(bytes.data(), bytes.size());
}

// Takes an explicit length because bytes read from a file carry no terminating zero. If they are
// empty, do not parse or do not form an object, the text and face fields stay as they were.
void GameScene::readLayoutFrom(const char* data, std::size_t size) {
    rapidjson::Document document;
    // Iterative: a file nested arbitrarily deep costs heap, never the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(data, size);
    if (size == 0 || document.HasParseError() || !document.IsObject())
        return;
    opText = stringMember(document, "opText");
    edText = stringMember(document, "edText");
    const float H = visibleSize.height;
    readFaceValues(document, "opVal", H, opPos, opFaceWidth, opFaceAngle, opFaceId);
    readFaceValues(document, "opSubVal", H, opSubPos, opSubFaceWidth, opSubFaceAngle, opSubFaceId);
    readFaceValues(document, "edVal", H, edPos, edFaceWidth, edFaceAngle, edFaceId);
}

void GameScene::playSoundEffect(const std::string& file) {
    if (Util::shared()->isBackSound)
        AudioEngine::play2d(file, false, 1.0f);
}

// The sound switch is read when the effect is requested, not when a held start finally runs. File
// name and loop flag are copied into the function because it may run after this call has returned.
void GameScene::playGameEffect(const std::string& file, bool loop) {
    if (Util::shared()->isBackSound)
        SoundPause::startWhenFree([file, loop] { AudioEngine::play2d(file, loop, 1.0f); });
}

int GameScene::faceOffsetOf(const std::string& faceFile) {
    FileUtils& files = FileUtils::shared();
    std::vector<char> bytes = files.getDataFromFile(files.fullPathForFilename(faceFile));
    // A PNG ends with its IEND chunk (type and CRC: 8 bytes); the placement byte follows it.
    const std::size_t n = bytes.size();
    // Counting back from the end: one placement byte, four bytes of CRC, then the four letters of
    // the chunk type, which therefore begin at n - 9. The length test keeps that index from going
    // below zero.
    bool hasTrailingByte = n >= 9 && std::memcmp(&bytes[n - 9], "IEND", 4) == 0;
    if (!hasTrailingByte) {
        log("____ %s, FACE HAS NO PLACEMENT BYTE :: %s", "GameScene", faceFile.c_str());
        return 0;
    }
    // The cast makes the byte signed, so 0xFB is read as -5 and moves the face the opposite way.
    return static_cast<int8_t>(bytes[n - 1]);
}

// Returns null when the face picture cannot be created or there is no parent. The position is in
// the parent's coordinates, so the face moves with the picture it belongs to.
Sprite* GameScene::placeFace(Node* picture, const Vec2& position, int width, int angle, int faceId) {
    char file[32];
    std::snprintf(file, sizeof file, "face%d_%d.png", 0, faceId);
    Sprite* face = Sprite::create(file);
    if (!face || !picture)
        return nullptr;
    face->setRotation(static_cast<float>(angle));
    float contentWidth = face->getContentSize().width;
    // Guards the division. A 240 wide face with width 120 gets scale 0.5; with width -120 the
    // scale is -0.5, and negating it again for y gives (-0.5, 0.5), a left-right mirror without
    // turning the face upside down.
    if (contentWidth > 0) {
        float scale = static_cast<float>(width) / contentWidth;
        if (width >= 0)
            face->setScale(scale);
        else
            face->setScale(scale, -scale);
    }
    if (faceId >= 5) {
        face->setPosition(position);
    } else {
        float distance = static_cast<float>(faceOffsetOf(file));
        // Keeps the sign of the mirroring, so a mirrored face is shifted in the opposite direction
        // for the same stored distance.
        float s = face->getScaleX();
        // Node rotation runs clockwise while cos and sin count counter-clockwise, hence 270 minus
        // the angle. At angle 0 the shift points straight down: scale 0.5 and distance 20 move the
        // face by -10 in y. At angle 90 it points left.
        float theta = static_cast<float>(270 - angle) * std::numbers::pi_v<float> / 180.0f;
        face->setPosition(position.x + s * distance * std::cos(theta),
                          position.y + s * distance * std::sin(theta));
    }
    picture->addChild(face);
    return face;
}

// ---------------------------------------------------------------------------------------------------------
// Opening

void GameScene::initOpeningScene(Node* node) {
    // Puts the scene flags into their opening state, then builds an opaque layer holding a menu,
    // with the picture as the menu's item. menuStartCallback climbs the same nesting from the
    // picture to the layer, so the two must be changed together.
    Util* util = Util::shared();
    util->currentGameScene = this;
    MusicPlayer::playBackgroundMusic("sound/game_intro.mp3", true);
    playSoundEffect("sound/game_base_5.mp3");
    // By the time this fires the opening may already have been left; startNarration checks for
    // that itself.
    runAction(Sequence::create({DelayTime::create(2), CallFunc::create([this] { startNarration(); })}));
    if (node && node->getParent())
        node->getParent()->removeFromParentAndCleanup(true);

    // Remains disabled until startGame, so the pause box cannot be opened with the button during
    // the opening.
    stopMenu->setEnabled(false);
    isPaused = false;
    isEnding = false;
    util->isGamePaused = false;
    // Marks the opening as running: it lets the narration and its hint play and keeps a derived
    // scene from starting its stages.
    isBusy = true;
    cardCount = 0;

    const float W = visibleSize.width, H = visibleSize.height;
    LayerColor* opening = blackLayer(255);
    addChild(opening, 99);
    Menu* menu = Menu::create();
    menu->setPosition(0, 0);
    opening->addChild(menu, 0);

    std::string pictureFile = baseFolder + opImage;
    MenuItemImage* picture =
        MenuItemImage::create(pictureFile, pictureFile, [this](Ref* sender) { menuStartCallback(sender); });
    // The picture ignores taps while it fades in. The 1 second delay below matches the fade and
    // then calls menuEnableCallback.
    picture->setEnabled(false);

    // On a restart the ending may still be present; on the first opening the lookup finds nothing.
    if (Node* ending = getChildByTag(kEndingLayerTag))
        ending->removeFromParentAndCleanup(true);

    // The layout reader sets -1 for a face that is absent or malformed, so such a face is skipped.
    if (opFaceId >= 0)
        placeFace(picture, opPos, opFaceWidth, opFaceAngle, opFaceId);
    if (opSubFaceId >= 0)
        placeFace(picture, opSubPos, opSubFaceWidth, opSubFaceAngle, opSubFaceId);

    if (Label* caption = makeCaption(opText)) {
        caption->setPosition(W * 0.5f, 80);
        caption->setTag(kOpeningCaptionTag);
        opening->addChild(caption, 1);
    }

    picture->setPosition(W * 0.5f, H * 0.5f);
    menu->addChild(picture);
    menu->setOpacity(0);
    menu->runAction(FadeIn::create(1));
    picture->runAction(Sequence::create(
        {DelayTime::create(1), CallFuncN::create([this](Node* item) { menuEnableCallback(item); })}));
}

// Does nothing once startGame has cleared isBusy. The function handed over owns a copy of the path
// and does not refer to the scene, since it may have to wait until the sound is released.
void GameScene::startNarration() {
    if (isBusy)
        SoundPause::startWhenFree(
            [file = baseFolder + "narr_op.mp3"] { AudioEngine::play2d(file, false, 1.0f); });
}

void GameScene::menuEnableCallback(Node* item) {
    backKeyBlocked = false;
    if (auto* menuItem = dynamic_cast<MenuItem*>(item))
        menuItem->setEnabled(true);
    // The picture waits for the child's tap: a child who missed the narration hears it again and sees
    // where to tap.
    const Vec2 centre(visibleSize.width * 0.5f, visibleSize.height * 0.5f);
    // The last function keeps the hint quiet while the game is paused or the opening is over. The
    // centre is copied, so the target function does not depend on this call's locals.
    idleHint.arm({"opening", [this] { startNarration(); }, [centre] { return centre; }, nullptr,
                  IdleHint::Gesture::Tap, [this] { return isPaused || !isBusy; }});
}

// Starts the change from opening to play. The hint is disarmed first so that it cannot replay the
// narration over the curtain.
void GameScene::menuStartCallback(Ref* sender) {
    idleHint.disarm();
    playSoundEffect("sound/game_base_5.mp3");
    auto* picture = dynamic_cast<Node*>(sender);
    Node* menu = picture ? picture->getParent() : nullptr;
    Node* opening = menu ? menu->getParent() : nullptr;
    if (!opening)
        return;
    // Blocks a second tap during the curtain's 1 second fade, which would otherwise add another
    // curtain and call startGame twice. The cast relies on the picture being a direct child of the
    // Menu.
    static_cast<Menu*>(menu)->setEnabled(false);
    if (Node* caption = opening->getChildByTag(kOpeningCaptionTag))
        caption->setVisible(false);
    // The curtain is a child of the opening layer, which is how startGame finds and removes the
    // whole opening through the curtain's parent.
    LayerColor* curtain = blackLayer(0);
    opening->addChild(curtain);
    curtain->runAction(
        Sequence::create({FadeIn::create(1), CallFuncN::create([this](Node* node) { startGame(node); })}));
}

// Runs when the curtain has become fully black. It does nothing if the ending has begun in the
// meantime.
void GameScene::startGame(Node* curtain) {
    if (isEnding)
        return;
    // Must come before the music is requested: stopEffect also discards waiting sound starts, so
    // in the reverse order it could throw away the new music.
    stopEffect();
    // A curtain that ends while the pause box opens starts the music only once the box is answered "no".
    SoundPause::startWhenFree([] {
        MusicPlayer::playBackgroundMusic("sound/play0.mp3", true);
        if (Util::shared()->isBackSound)
            MusicPlayer::setBackgroundMusicVolume(1.0f);
    });
    // With both flags cleared, the 0.1 second check of GameHabitCharacter builds and starts the
    // first stage, which can happen while the black layer below is still fading.
    isBusy = false;
    gameStarted = false;
    stopMenu->setEnabled(true);
    if (curtain && curtain->getParent()) {
        // The curtain's own action is making this call, so its parent is held until the frame
        // ends; removing it unheld could destroy the running action and its callback.
        engine::keepUntilFrameEnd(curtain->getParent());
        curtain->getParent()->removeFromParentAndCleanup(true);
    }
    // Takes over from the black curtain in the same call, so the scene does not flash into view.
    // It clears in half a second and then removes itself.
    LayerColor* fade = blackLayer(255);
    addChild(fade, 99);
    fade->runAction(Sequence::create({FadeOut::create(0.5f), CallFuncN::create(&GameScene::removeSprite)}));
}

// ---------------------------------------------------------------------------------------------------------
// Services

void GameScene::stopEffect() {
    // Starts still waiting for the sound to be released are dropped as well, otherwise they would
    // play after everything had been stopped.
    SoundPause::forgetWaiting();
    SimpleAudio::stopAllEffects();
    MusicPlayer::stopBackgroundMusic();
    AudioEngine::stopAll();
}

// Static and taking a node, so that it can end an action sequence directly, without a scene
// object.
void GameScene::removeSprite(Node* node) {
    if (node)
        node->removeFromParentAndCleanup(true);
}

// The star removes itself after one pass of the animation that init cached. Without that animation
// it is still removed, so no empty sprite is left behind. Its z-order of 98 keeps it under the
// opening and the fades at 99.
void GameScene::showEffect(const Vec2& point) {
    Sprite* star = Sprite::create();
    star->setScale(1.2f);
    star->setPosition(point);
    if (Animation* animation = AnimationCache::shared().getAnimation("effect_anim"))
        star->runAction(
            Sequence::create({Animate::create(animation), CallFuncN::create(&GameScene::removeSprite)}));
    else
        star->runAction(CallFuncN::create(&GameScene::removeSprite));
    addChild(star, 98);
}

// The first call takes the lock and schedules its release. A touch 0.05 s after an accepted one is
// refused, and refused touches do not prolong the lock.
bool GameScene::touchStart() {
    if (touchLocked)
        return false;
    touchLocked = true;
    runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create([this] { setTouchStart(); })}));
    return true;
}

void GameScene::setTouchStart() {
    touchLocked = false;
}

void GameScene::fadeAll(Node* node, bool fadeOut, float seconds) {
    if (!node)
        return;
    // The list serves as its own work queue: children are appended while the loop advances, until
    // the whole subtree is collected. The outer loop uses an index because appending may move the
    // vector's storage and would invalidate iterators.
    std::vector<Node*> nodes{node};
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (Node* child : nodes[i]->getChildren())
            nodes.push_back(child);
    const uint8_t target = fadeOut ? 0 : 255;
    // Each node gets its own fade action instead of relying on opacity passing from parent to
    // child. The call returns at once, so a caller that removes the subtree must wait for the
    // given seconds, as endFormat does.
    for (Node* each : nodes)
        each->runAction(FadeTo::create(seconds, target));
}

void GameScene::restoreFullView() {
    View* view = Director::shared().getView();
    if (!view)
        return;
    // A missing setting reads as 0, which leaves the frame size as it is.
    float height = Settings::shared().getFloatForKey("view_height_big", 0);
    if (height > 0)
        view->setFrameSize(view->getFrameSize().width, height);
    else
        log("____ %s, NO STORED VIEW HEIGHT :: %s", "restoreFullView", "keeping the current frame size");
    // Applied after the frame size, so that the fit is worked out for the restored frame.
    // EXACT_FIT stretches width and height separately, so the 1024 by 614 design area fills the
    // frame even when the proportions differ.
    view->setDesignResolutionSize(1024, 614, ResolutionPolicy::EXACT_FIT);
}
