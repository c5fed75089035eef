#include "game/GameScene.hpp"

#include "app/SceneFactory.hpp"
#include "app/Util.hpp"
#include "game/GameAssets.hpp"
#include "ui/MyMenuItem.hpp"
#include "ui/ToastBox.hpp"

#include "engine/action/CompositeActions.hpp"
#include "engine/action/Easing.hpp"
#include "engine/action/InstantActions.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/assets/Animation.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/assets/SpriteFrameCache.hpp"
#include "engine/assets/TextureCache.hpp"
#include "engine/audio/AudioEngine.hpp"
#include "engine/audio/SoundPause.hpp"
#include "engine/base/Log.hpp"
#include "engine/render/View.hpp"
#include "engine/runtime/Clock.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/runtime/TransitionFade.hpp"
#include "engine/scene/AddOwned.hpp"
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
#include <iterator>
#include <limits>
#include <numbers>

using namespace engine;

namespace {

constexpr const char* kCaptionFont = "font/BMJUA_ttf.ttf";
constexpr int kCardTagBase = 10;
constexpr int kOpeningCaptionTag = 0;
constexpr int kEndingCaptionTag = 2;

// Popup and slot scale of a card, by card size class.
struct CardScale {
    float popup;
    float slot;
};
constexpr CardScale kCardScales[] = {{2.0f, 0.6f}, {1.0f, 0.15f}};

CardScale cardScaleOf(int sizeClass) {
    if (sizeClass < 0 || sizeClass >= static_cast<int>(std::size(kCardScales)))
        sizeClass = 1;
    return kCardScales[sizeClass];
}

std::string format(const char* pattern, const std::string& a, int b) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, a.c_str(), b);
    return buffer;
}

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

LayerColor* blackLayer(uint8_t opacity) {
    Size size = Director::shared().getVisibleSize();
    return LayerColor::create(Color4B{0, 0, 0, opacity}, size.width, size.height);
}

// A layout number as an int; values beyond the int range stick to its ends instead of overflowing.
int clampedInt(double value) {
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
        faceId = -1;
        return;
    }
    const rapidjson::Value& values = found->value;
    bool valid = values.IsArray() && values.Size() >= 5;
    for (rapidjson::SizeType i = 0; valid && i < 5; ++i)
        valid = values[i].IsNumber();
    if (!valid) {
        log("____ %s, LAYOUT VALUE IS NOT FIVE NUMBERS :: %s", "GameScene", member);
        faceId = -1;
        return;
    }
    position =
        Vec2(static_cast<float>(values[0].GetDouble()), height - static_cast<float>(values[1].GetDouble()));
    width = clampedInt(static_cast<float>(values[2].GetDouble()));
    angle = clampedInt(static_cast<float>(values[3].GetDouble()));
    faceId = values[4].IsInt() ? values[4].GetInt() : clampedInt(values[4].GetDouble());
}

std::string stringMember(const rapidjson::Value& document, const char* member) {
    auto found = document.FindMember(member);
    if (found == document.MemberEnd() || !found->value.IsString())
        return "";
    return std::string(found->value.GetString(), found->value.GetStringLength());
}

void stopActionsBelow(Node* node, int levels) {
    node->stopAllActions();
    if (levels == 0)
        return;
    for (Node* child : std::vector<Node*>(node->getChildren()))
        stopActionsBelow(child, levels - 1);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Frame

GameScene::~GameScene() {
    // A scene that goes while its pause box is open must not keep the sound of the next screen held.
    if (soundHeld_)
        SoundPause::drop(SoundPause::Reason::GAME);
}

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
    backKeyBlocked = true;
    touchLocked = false;
    isExitAsked = false;

    bool korean = Settings::shared().getIntegerForKey("is_korean", 0) == 1;
    char folder[64];
    std::snprintf(folder, sizeof folder, "game%d_%d%s/", util->gameKind, util->gameId, korean ? "" : "_en");
    baseFolder = folder;

    SpriteFrameCache& frames = SpriteFrameCache::shared();
    frames.addSpriteFramesWithFile("img_box.plist", "img_box.png");
    frames.addSpriteFramesWithFile("img_effect.plist", "img_effect.png");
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

    visibleSize = Director::shared().getVisibleSize();
    gameStrings = loadGameStrings();
    readLayout();

    frames.addSpriteFramesWithFile("img_icon.plist", "img_icon.png");
    frames.addSpriteFramesWithFile("data_game.plist", "data_game.png");

    const float W = visibleSize.width, H = visibleSize.height;
    cardLayer = Layer::create();
    addChild(cardLayer, 12);
    for (int i = 0; i < slotCount; ++i) {
        Sprite* slot = gameassets::frameSprite("item_slot.png");
        slot->setPosition(40 + 75.0f * i, H - 40);
        cardLayer->addChild(slot, 0, i);
    }

    auto* stopItem = new MyMenuItem(
        "option.png", [this](Ref* sender) { menuStopCallback(sender); }, true);
    stopItem->setPosition(W - 59, H - 59);
    stopItem->setScale(0.8f);
    stopMenu = Menu::create({stopItem});
    stopMenu->setPosition(0, 0);
    addChild(stopMenu, 20);
    return true;
}

StringTable GameScene::loadGameStrings() {
    bool korean = Settings::shared().getIntegerForKey("is_korean", 0) == 1;
    return loadStringTable(korean ? "strings_game.xml" : "strings_game_en.xml");
}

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

void GameScene::playGameEffect(const std::string& file, bool loop) {
    if (Util::shared()->isBackSound)
        SoundPause::startWhenFree([file, loop] { AudioEngine::play2d(file, loop, 1.0f); });
}

int GameScene::faceOffsetOf(const std::string& faceFile) {
    FileUtils& files = FileUtils::shared();
    std::vector<char> bytes = files.getDataFromFile(files.fullPathForFilename(faceFile));
    // A PNG ends with its IEND chunk (type and CRC: 8 bytes); the placement byte follows it.
    const std::size_t n = bytes.size();
    bool hasTrailingByte = n >= 9 && std::memcmp(&bytes[n - 9], "IEND", 4) == 0;
    if (!hasTrailingByte) {
        log("____ %s, FACE HAS NO PLACEMENT BYTE :: %s", "GameScene", faceFile.c_str());
        return 0;
    }
    return static_cast<int8_t>(bytes[n - 1]);
}

Sprite* GameScene::placeFace(Node* picture, const Vec2& position, int width, int angle, int faceId) {
    char file[32];
    std::snprintf(file, sizeof file, "face%d_%d.png", 0, faceId);
    Sprite* face = Sprite::create(file);
    if (!face || !picture)
        return nullptr;
    face->setRotation(static_cast<float>(angle));
    float contentWidth = face->getContentSize().width;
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
        float s = face->getScaleX();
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
    Util* util = Util::shared();
    util->currentGameScene = this;
    MusicPlayer::playBackgroundMusic("sound/game_intro.mp3", true);
    playSoundEffect("sound/game_base_5.mp3");
    runAction(Sequence::create({DelayTime::create(2), CallFunc::create([this] { startNarration(); })}));
    if (node && node->getParent())
        node->getParent()->removeFromParentAndCleanup(true);

    stopMenu->setEnabled(false);
    isPaused = false;
    isEnding = false;
    util->isGamePaused = false;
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
    picture->setEnabled(false);

    if (Node* ending = getChildByTag(kEndingLayerTag))
        ending->removeFromParentAndCleanup(true);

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

void GameScene::startNarration() {
    if (isBusy)
        SoundPause::startWhenFree(
            [file = baseFolder + "narr_op.mp3"] { AudioEngine::play2d(file, false, 1.0f); });
}

void GameScene::menuEnableCallback(Node* item) {
    backKeyBlocked = false;
    if (auto* menuItem = dynamic_cast<MenuItem*>(item))
        menuItem->setEnabled(true);
}

void GameScene::menuStartCallback(Ref* sender) {
    playSoundEffect("sound/game_base_5.mp3");
    auto* picture = dynamic_cast<Node*>(sender);
    Node* menu = picture ? picture->getParent() : nullptr;
    Node* opening = menu ? menu->getParent() : nullptr;
    if (!opening)
        return;
    static_cast<Menu*>(menu)->setEnabled(false);
    if (Node* caption = opening->getChildByTag(kOpeningCaptionTag))
        caption->setVisible(false);
    LayerColor* curtain = blackLayer(0);
    opening->addChild(curtain);
    curtain->runAction(
        Sequence::create({FadeIn::create(1), CallFuncN::create([this](Node* node) { startGame(node); })}));
}

void GameScene::startGame(Node* curtain) {
    if (isEnding)
        return;
    stopEffect();
    // A curtain that ends while the pause box opens starts the music only once the box is answered "no".
    SoundPause::startWhenFree([] {
        MusicPlayer::playBackgroundMusic("sound/play0.mp3", true);
        if (Util::shared()->isBackSound)
            MusicPlayer::setBackgroundMusicVolume(1.0f);
    });
    isBusy = false;
    gameStarted = false;
    stopMenu->setEnabled(true);
    if (curtain && curtain->getParent()) {
        gameassets::keepUntilFrameEnd(curtain->getParent());
        curtain->getParent()->removeFromParentAndCleanup(true);
    }
    LayerColor* fade = blackLayer(255);
    addChild(fade, 99);
    fade->runAction(Sequence::create({FadeOut::create(0.5f), CallFuncN::create(&GameScene::removeSprite)}));
}

// ---------------------------------------------------------------------------------------------------------
// Services

void GameScene::stopEffect() {
    SoundPause::forgetWaiting();
    SimpleAudio::stopAllEffects();
    MusicPlayer::stopBackgroundMusic();
    AudioEngine::stopAll();
}

void GameScene::removeSprite(Node* node) {
    if (node)
        node->removeFromParentAndCleanup(true);
}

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
    std::vector<Node*> nodes{node};
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (Node* child : nodes[i]->getChildren())
            nodes.push_back(child);
    const uint8_t target = fadeOut ? 0 : 255;
    for (Node* each : nodes)
        each->runAction(FadeTo::create(seconds, target));
}

void GameScene::restoreFullView() {
    View* view = Director::shared().getView();
    if (!view)
        return;
    float height = Settings::shared().getFloatForKey("view_height_big", 0);
    if (height > 0)
        view->setFrameSize(view->getFrameSize().width, height);
    else
        log("____ %s, NO STORED VIEW HEIGHT :: %s", "restoreFullView", "keeping the current frame size");
    view->setDesignResolutionSize(1024, 614, ResolutionPolicy::EXACT_FIT);
}

// ---------------------------------------------------------------------------------------------------------
// Pause and exit

void GameScene::menuStopCallback(Ref*) {
    log("____ %s", "menuStopCallback");
    if (isPaused || Util::shared()->isGameExiting)
        return;
    playSoundEffect("sound/ui_base_1.mp3");
    isPaused = true;
    Util::shared()->isGamePaused = true;
    stopMenu->setEnabled(false);

    StringTable strings = loadGameStrings();
    ToastBox::OpenedCallback opened = [](bool done) {
        if (done)
            Director::shared().getScheduler().pauseAllTargets();
    };
    auto* box =
        new ToastBox(opened, text(strings, "ask_exit"), text(strings, "no"), text(strings, "yes"), true);
    box->delegate = this;
    addOwned(this, box, 100, kPauseBoxTag);

    // Held until the box is answered: a return to the foreground meanwhile resumes none of it, and the
    // game's own sound starts wait for the answer.
    SoundPause::hold(SoundPause::Reason::GAME);
    soundHeld_ = true;
}

void GameScene::menuResumeCallback(Ref*) {
    playSoundEffect("sound/ui_base_2.mp3");
    isPaused = false;
    Util::shared()->isGamePaused = false;
    // Nothing resumes while the app is still in the background; its return resumes the sound then.
    soundHeld_ = false;
    const bool soundFree = SoundPause::release(SoundPause::Reason::GAME);
    stopMenu->setEnabled(true);
    Director::shared().getScheduler().resumeAllTargets();
    if (soundFree)
        AudioEngine::resumeAll();
}

void GameScene::menuConfirmExitCallback(Ref*) {
    if (isExitAsked)
        return;
    isExitAsked = true;
    playSoundEffect("sound/ui_base_2.mp3");
    auto* box =
        new ToastBox(text(gameStrings, "ask_exit"), text(gameStrings, "no"), text(gameStrings, "yes"), true);
    box->delegate = this;
    addOwned(this, box, 100);
}

void GameScene::clickedButtonAtIndex(ToastBox* box, int index) {
    if (box && box->getTag() == kPauseBoxTag) {
        if (index == 0)
            menuResumeCallback(nullptr);
        else
            exitGame();
        return;
    }
    if (index == 1) {
        if (isPaused)
            return;
        isPaused = true;
        exitGame();
    } else {
        isExitAsked = false;
    }
}

void GameScene::exitGame() {
    Util* util = Util::shared();
    util->isGameExiting = true;
    util->currentGameScene = nullptr;
    Director::shared().getScheduler().resumeAllTargets();
    stopActionsBelow(this, 3);
    soundHeld_ = false;
    SoundPause::drop(SoundPause::Reason::GAME);
    stopEffect();
    AnimationCache::shared().removeAll();
    SpriteFrameCache::shared().removeSpriteFrames();
    TextureCache::shared().removeAllTextures();
    Director::shared().replaceScene(
        TransitionFade::create(1.0f, SceneFactory::createMainScene(), Color3B::BLACK));
}

void GameScene::onKeyReleased(KeyCode key, Event*) {
    Util* util = Util::shared();
    // After "yes" the scene is on its way out; a late key must not reopen or answer anything.
    if (key != KeyCode::BACK || backKeyBlocked || util->isGameExiting)
        return;
    ToastBox* box = util->openMessageBox;
    if (box) {
        // Only a box of this scene is answered; anything else is not on screen here.
        const auto& children = getChildren();
        if (std::find(children.begin(), children.end(), static_cast<Node*>(box)) == children.end())
            box = nullptr;
    }
    if (box) {
        gameassets::keepUntilFrameEnd(box);
        clickedButtonAtIndex(box, 0);
        box->removeFromParentAndCleanup(true);
        util->openMessageBox = nullptr;
    } else if (isEnding) {
        if (!isExitAsked)
            menuConfirmExitCallback(nullptr);
    } else if (isPaused) {
        menuResumeCallback(nullptr);
    } else {
        menuStopCallback(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Reward popup and card row

void GameScene::showGetItemPopup(SpriteFrame* frame, int number) {
    if (!frame) {
        log("____ %s, CARD FRAME IS MISSING :: %d", "showGetItemPopup", number);
        return;
    }
    if (Util::shared()->isBackSound)
        MusicPlayer::setBackgroundMusicVolume(0.5f);
    if (number >= 0)
        playSoundEffect(format("%scard_%d.mp3", baseFolder, number));
    playSoundEffect("sound/game_base_3.mp3");

    const float W = visibleSize.width, H = visibleSize.height;
    Layer* popup = Layer::create();
    addChild(popup, 100);
    Sprite* light = gameassets::frameSprite("light.png");
    light->setPosition(W * 0.5f, H * 0.5f);
    popup->addChild(light);
    light->runAction(RepeatForever::create(RotateBy::create(4, 360)));

    Sprite* card = Sprite::createWithSpriteFrame(frame);
    card->setPosition(light->getPosition());
    card->setScale(0);
    popup->addChild(card);
    card->runAction(Sequence::create(
        {EaseElasticOut::create(ScaleTo::create(1, cardScaleOf(cardSizeClass).popup), 0.3f),
         CallFuncN::create([this, number](Node* shown) { setItemAnimation(shown, number); })}));
}

void GameScene::setItemAnimation(Node* card, int) {
    auto* shown = dynamic_cast<Sprite*>(card);
    Node* slot = cardLayer->getChildByTag(cardCount);
    if (card && card->getParent())
        gameassets::keepUntilFrameEnd(card->getParent());
    if (!shown || cardCount >= slotCount || !slot) {
        // The row is full: the card is not kept, and the music comes back as after a landing.
        log("____ %s, NO FREE CARD SLOT :: %d", "setItemAnimation", cardCount);
        if (card && card->getParent())
            card->getParent()->removeFromParentAndCleanup(true);
        resumeBackgroundMusic();
        return;
    }
    Sprite* copy = Sprite::createWithSpriteFrame(shown->getSpriteFrame());
    copy->setPosition(shown->getPosition());
    copy->setScale(shown->getScaleX(), shown->getScaleY());
    copy->setTag(kCardTagBase + cardCount);
    cardLayer->addChild(copy, 1);
    copy->runAction(
        Spawn::create({EaseExponentialIn::create(ScaleTo::create(1, cardScaleOf(cardSizeClass).slot)),
                       Sequence::create({EaseExponentialIn::create(MoveTo::create(1, slot->getPosition())),
                                         CallFunc::create([this] { resumeBackgroundMusic(); })})}));
    if (card->getParent())
        card->getParent()->removeFromParentAndCleanup(true);
    ++cardCount;
}

void GameScene::resumeBackgroundMusic() {
    if (Util::shared()->isBackSound)
        MusicPlayer::setBackgroundMusicVolume(1.0f);
}

void GameScene::setInitCardLayer() {
    for (int k = 0; k < cardCount; ++k)
        cardLayer->removeChildByTag(kCardTagBase + k, true);
    cardCount = 0;
}

void GameScene::setVisibleCardLayer(bool visible, int count) {
    for (int i = 0; i < count; ++i)
        if (Node* slot = cardLayer->getChildByTag(i))
            slot->setVisible(visible);
}

// ---------------------------------------------------------------------------------------------------------
// Ending

void GameScene::initEndingScene() {
    restoreFullView();
    Util::shared()->currentGameScene = nullptr;
    stopEffect();
    playGameEffect("sound/game_base_4.mp3");
    SoundPause::startWhenFree([] { MusicPlayer::playBackgroundMusic("sound/end.mp3", true); });
    runAction(Sequence::create({DelayTime::create(1.5f), CallFunc::create([this] { endingNarration(); })}));
    isBusy = true;
    isEnding = true;
    stopMenu->setEnabled(false);

    const float W = visibleSize.width, H = visibleSize.height;
    LayerColor* ending = blackLayer(255);
    addChild(ending, 99, kEndingLayerTag);

    Sprite* picture = gameassets::fileSprite(baseFolder + edImage);
    picture->setPosition(W * 0.5f, H * 0.5f);
    picture->setOpacity(0);
    picture->runAction(FadeIn::create(1));
    ending->addChild(picture, 0);

    if (edFaceId >= 0) {
        if (Sprite* face = placeFace(picture, edPos, edFaceWidth, edFaceAngle, edFaceId)) {
            face->setOpacity(0);
            face->runAction(FadeIn::create(1));
        }
    }

    if (Label* caption = makeCaption(edText)) {
        caption->setTag(kEndingCaptionTag);
        caption->setAnchorPoint(Vec2(0.5f, 0.5f));
        caption->setPosition(W * 0.5f, 80);
        ending->addChild(caption, 1);
    }

    Menu* menu = Menu::create();
    menu->setPosition(0, 0);
    ending->addChild(menu, 2);
    MenuItemImage* restart = MenuItemImage::create();
    restart->setContentSize(Size(W, H - 100));
    restart->setAnchorPoint(Vec2(0.5f, 0.5f));
    restart->setPosition(W * 0.5f, H * 0.5f + 50);
    restart->setCallback([this](Ref* sender) { menuReStartCallback(sender); });
    restart->setEnabled(false);
    menu->addChild(restart);
    restart->runAction(Sequence::create(
        {DelayTime::create(3), CallFuncN::create([this](Node* item) { menuRestartEnableCallback(item); })}));
}

void GameScene::endingNarration() {
    SoundPause::startWhenFree(
        [file = baseFolder + "narr_ed.mp3"] { AudioEngine::play2d(file, false, 1.0f); });
}

void GameScene::menuRestartEnableCallback(Node* item) {
    if (auto* menuItem = dynamic_cast<MenuItem*>(item))
        menuItem->setEnabled(true);
}

void GameScene::menuReStartCallback(Ref* sender) {
    if (isExitAsked)
        return;
    Util* util = Util::shared();
    util->isGameExiting = false;
    stopAllActions();
    // The touch lock's release was one of the stopped actions.
    touchLocked = false;
    util->currentGameScene = nullptr;
    stopEffect();
    playSoundEffect("sound/game_base_5.mp3");
    if (auto* item = dynamic_cast<Node*>(sender)) {
        if (auto* menu = dynamic_cast<Menu*>(item->getParent()))
            menu->setEnabled(false);
    }
    if (Node* ending = getChildByTag(kEndingLayerTag)) {
        // The new opening removes the ending layer while its restart item is still being handled.
        gameassets::keepUntilFrameEnd(ending);
        if (Node* caption = ending->getChildByTag(kEndingCaptionTag))
            caption->setVisible(false);
    }
    backKeyBlocked = true;
    initOpeningScene(nullptr);
}
