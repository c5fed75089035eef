/*
 * Shows a won card in a temporary popup, then moves it into a row of slots in cardLayer.
 * showGetItemPopup lowers the music and grows the card; when that growth ends, setItemAnimation
 * sends a copy flying into cardLayer and removes the popup. cardCount ties the steps together,
 * being both the number of cards kept and the tag of the next free slot. cardLayer is used
 * unchecked, so it must be set before a popup's growth ends.
 */
#include "game/GameScene.hpp"

#include "app/Util.hpp"
#include "game/GameAssets.hpp"

#include "engine/action/CompositeActions.hpp"
#include "engine/action/Easing.hpp"
#include "engine/action/InstantActions.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/audio/AudioEngine.hpp"
#include "engine/base/Log.hpp"
#include "engine/scene/Sprite.hpp"

#include <cstdio>
#include <iterator>

// The game scene's reward popup and card row: a won card pops up over a turning light, then flies to the
// next free slot of the row at the top edge.

using namespace engine;

namespace {

// Slots are found by the tags 0, 1, 2 and so on, and kept cards by 10, 11, 12 in the same layer,
// so the ranges stay apart only while slot tags are below 10.
constexpr int kCardTagBase = 10;

// Popup and slot scale of a card, by card size class.
struct CardScale {
    float popup;
    float slot;
};
constexpr CardScale kCardScales[] = {{2.0f, 0.6f}, {1.0f, 0.15f}};

// A class outside the table falls back to 1: class 5 gives popup scale 1.0 and slot scale 0.15.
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

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Reward popup and card row

void GameScene::showGetItemPopup(SpriteFrame* frame, int number) {
    if (!frame) {
        log("____ %s, CARD FRAME IS MISSING :: %d", "showGetItemPopup", number);
        return;
    }
    if (Util::shared()->isBackSound)
        MusicPlayer::setBackgroundMusicVolume(0.5f);
    // A negative number skips the card's own sound; the general one still plays.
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
    // This runs from the card's own action and removes the popup below, so the popup is kept alive
    // until the frame ends.
    if (card && card->getParent())
        engine::keepUntilFrameEnd(card->getParent());
    if (!shown || cardCount >= slotCount || !slot) {
        // The row is full: the card is not kept, and the music comes back as after a landing.
        log("____ %s, NO FREE CARD SLOT :: %d", "setItemAnimation", cardCount);
        if (card && card->getParent())
            card->getParent()->removeFromParentAndCleanup(true);
        resumeBackgroundMusic();
        return;
    }
    Sprite* copy = Sprite::createWithSpriteFrame(shown->getSpriteFrame());
    // The position is copied unconverted, so the popup and cardLayer need the same origin for the
    // copy to start where the card stood.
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
    // Counted at take-off, not on landing, so a card arriving during the one second flight gets
    // the next slot.
    ++cardCount;
}

void GameScene::resumeBackgroundMusic() {
    if (Util::shared()->isBackSound)
        MusicPlayer::setBackgroundMusicVolume(1.0f);
}

void GameScene::setInitCardLayer() {
    // With three cards kept, this removes tags 10, 11 and 12; the slots stay.
    for (int k = 0; k < cardCount; ++k)
        cardLayer->removeChildByTag(kCardTagBase + k, true);
    cardCount = 0;
}

void GameScene::setVisibleCardLayer(bool visible, int count) {
    for (int i = 0; i < count; ++i)
        if (Node* slot = cardLayer->getChildByTag(i))
            slot->setVisible(visible);
}
