#include "game/GameScene.hpp"

#include "app/SceneFactory.hpp"
#include "app/Util.hpp"
#include "ui/ToastBox.hpp"

#include "engine/assets/Animation.hpp"
#include "engine/assets/SpriteFrameCache.hpp"
#include "engine/assets/TextureCache.hpp"
#include "engine/audio/AudioEngine.hpp"
#include "engine/audio/SoundPause.hpp"
#include "engine/base/Log.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/runtime/TransitionFade.hpp"
#include "engine/scene/Menu.hpp"

#include <algorithm>
#include <vector>

// The game scene's pause and exit: the stop button's pause box, the exit question of the ending, their
// answers, the back key, and the way back to the main menu.

using namespace engine;

namespace {

void stopActionsBelow(Node* node, int levels) {
    node->stopAllActions();
    if (levels == 0)
        return;
    for (Node* child : std::vector<Node*>(node->getChildren()))
        stopActionsBelow(child, levels - 1);
}

} // namespace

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
        ToastBox::create(opened, text(strings, "ask_exit"), text(strings, "no"), text(strings, "yes"), true);
    box->markNoAndYes();
    box->delegate = this;
    addChild(box, 100, kPauseBoxTag);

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
    auto* box = ToastBox::create(text(gameStrings, "ask_exit"), text(gameStrings, "no"),
                                 text(gameStrings, "yes"), true);
    box->markNoAndYes();
    box->delegate = this;
    addChild(box, 100);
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
    idleHint.disarm();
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
        engine::keepUntilFrameEnd(box);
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
