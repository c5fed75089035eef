#include "game/GameScene.hpp"

#include "app/Util.hpp"
#include "game/GameAssets.hpp"
#include "game/GameSceneInternal.hpp"

#include "engine/action/CompositeActions.hpp"
#include "engine/action/InstantActions.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/audio/AudioEngine.hpp"
#include "engine/audio/SoundPause.hpp"
#include "engine/scene/Label.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/MenuItem.hpp"
#include "engine/scene/Sprite.hpp"

// The game scene's ending: the closing picture with its face and caption, the narration and music, and the
// restart that brings the opening back.

using namespace engine;
using gamescene::blackLayer;
using gamescene::makeCaption;

namespace {

constexpr int kEndingCaptionTag = 2;
// The ending's hint: a tap on the picture plays again (like the narration, heard with the sound off too).
constexpr const char* kEndingHintLine = "narr_hint_ed.mp3";

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Ending

void GameScene::initEndingScene() {
    idleHint.disarm();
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
    // The path is captured by value because the start may wait until after this method has
    // returned.
    SoundPause::startWhenFree(
        [file = baseFolder + "narr_ed.mp3"] { AudioEngine::play2d(file, false, 1.0f); });
}

void GameScene::menuRestartEnableCallback(Node* item) {
    if (auto* menuItem = dynamic_cast<MenuItem*>(item))
        menuItem->setEnabled(true);
    // The picture waits for a tap to play again: the hint says so, and shows where.
    const Vec2 centre(visibleSize.width * 0.5f, visibleSize.height * 0.5f + 50);
    idleHint.arm({"ending",
                  [file = baseFolder + kEndingHintLine] {
                      SoundPause::startWhenFree([file] { AudioEngine::play2d(file, false, 1.0f); });
                  },
                  [centre] { return centre; }, nullptr, IdleHint::Gesture::Tap,
                  [this] { return isExitAsked || isPaused; }});
}

void GameScene::menuReStartCallback(Ref* sender) {
    if (isExitAsked)
        return;
    idleHint.disarm();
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
        engine::keepUntilFrameEnd(ending);
        if (Node* caption = ending->getChildByTag(kEndingCaptionTag))
            caption->setVisible(false);
    }
    backKeyBlocked = true;
    initOpeningScene(nullptr);
}
