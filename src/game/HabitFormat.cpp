/*
 * Gives habit stages their common tools: looping node animations, a progress gauge, a proximity
 * test, sound and the hand-back to the host. The gauge has a fixed order of use:
 * initGageInterfaceLayer builds it hidden, the stage adds gaugeLayer to its scene graph, and
 * showGageInterfaceLayer reveals it. The show, progress and clear calls do nothing while
 * gaugeLayer is null, so a stage without a gauge may still make them.
 */
#include "game/HabitFormat.hpp"

#include "app/Util.hpp"
#include "game/GameAssets.hpp"
#include "game/GameScene.hpp"

#include "engine/action/CompositeActions.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/assets/SpriteFrameCache.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/ProgressBar.hpp"
#include "engine/scene/Sprite.hpp"

#include <cmath>

using namespace engine;

bool HabitFormat::init() {
    if (!Layer::init())
        return false;
    screenSize = Director::shared().getVisibleSize();
    Util::shared();
    gaugeLayer = nullptr;
    return true;
}

void HabitFormat::playAniamtion(Node* sprite, const std::string& name) {
    if (!sprite)
        return;
    // Loops never end by themselves, so the old ones are stopped first; otherwise a second call
    // would run both sets on the node.
    sprite->stopAllActions();
    sprite->setScale(1);
    sprite->setRotation(0);
    // Builds a new sequence on each call, so every repeat gets its own.
    auto bounce = [] {
        return Sequence::create({ScaleTo::create(0.5f, 1.2f, 0.8f), ScaleTo::create(0.5f, 1.0f, 1.0f)});
    };
    if (name == "Jump") {
        // The moves are relative and cancel out, +30 then -30, so each full round ends at the
        // height where it began.
        sprite->runAction(RepeatForever::create(
            Sequence::create({MoveBy::create(0.5f, Vec2(0, 30)), MoveBy::create(0.5f, Vec2(0, -30))})));
    } else if (name == "Pulse") {
        sprite->runAction(RepeatForever::create(
            Sequence::create({ScaleTo::create(0.1f, 1.0f, 1.1f), ScaleTo::create(1.0f, 1.0f, 1.0f)})));
    } else if (name == "Bounce") {
        sprite->runAction(RepeatForever::create(bounce()));
    } else if (name == "Shake") {
        // Two loops run side by side: a squash of one second per round and a quick tilt between 10
        // and -10 degrees.
        sprite->runAction(RepeatForever::create(bounce()));
        sprite->runAction(RepeatForever::create(
            Sequence::create({RotateTo::create(0.05f, 10), RotateTo::create(0.05f, -10)})));
    } else if (name == "Shine") {
        sprite->runAction(RepeatForever::create(RotateBy::create(5, 360)));
        sprite->runAction(
            RepeatForever::create(Sequence::create({ScaleTo::create(2, 1.5f), ScaleTo::create(2, 1.0f)})));
    }
}

void HabitFormat::initGageInterfaceLayer(const std::string& frameName, const std::string& barName,
                                         const std::string& markName, const std::string& iconName,
                                         const Vec2& position) {
    if (gaugeLayer)
        gaugeLayer->removeFromParentAndCleanup(true);
    gaugeLayer = Layer::create();

    gaugeFrame = gameassets::frameSprite(frameName);
    gaugeFrame->setPosition(position);
    gaugeLayer->addChild(gaugeFrame);

    gaugeBar = ProgressBar::create(gameassets::frameSprite(barName));
    if (gaugeBar) {
        gaugeBar->setType(ProgressBar::Type::BAR);
        // Midpoint x = 0 with change only along x makes the bar grow from its left edge at full
        // height.
        gaugeBar->setMidpoint(Vec2(0, 0));
        gaugeBar->setBarChangeRate(Vec2(1, 0));
        gaugeBar->setAnchorPoint(Vec2(0, 0));
        gaugeBar->setPercentage(0);
        gaugeFrame->addChild(gaugeBar);
    }

    gaugeMark = gameassets::frameSprite(markName);
    gaugeMark->setAnchorPoint(Vec2(0.2f, 0.5f));
    // Mark and icon share anchor and position, 130 left of the frame's centre: a gauge at x = 640
    // puts both at 510.
    gaugeMark->setPosition(position.x - 130, position.y);
    gaugeLayer->addChild(gaugeMark);

    gaugeIcon = gameassets::frameSprite(iconName);
    gaugeIcon->setAnchorPoint(Vec2(0.2f, 0.5f));
    gaugeIcon->setPosition(position.x - 130, position.y);
    gaugeLayer->addChild(gaugeIcon);

    gaugeLayer->setVisible(false);
    // The mark has its own switch, so revealing the layer does not show it before the gauge is
    // full.
    gaugeMark->setVisible(false);
}

void HabitFormat::showGageInterfaceLayer() {
    if (gaugeLayer)
        gaugeLayer->setVisible(true);
}

void HabitFormat::progressGageInterfaceLayer(float ratio) {
    if (!gaugeLayer)
        return;
    // A ratio of 0.25 becomes 25 percent.
    if (gaugeBar)
        gaugeBar->setPercentage(ratio * 100);
    // Each further call at 1 or above restarts the shine from its reset pose, and a lower ratio
    // later does not hide the mark again.
    if (ratio >= 1) {
        gaugeMark->setVisible(true);
        playAniamtion(gaugeMark, "Shine");
    }
}

void HabitFormat::clearAwayGageInterfaceLayer() {
    if (!gaugeLayer)
        return;
    gaugeLayer->runAction(Sequence::create(
        {DelayTime::create(2), MoveBy::create(3, Vec2(screenSize.width, 0)), FadeOut::create(0)}));
}

// Each axis is tested alone: with b at (100, 100) and offset 20, (120, 80) is a hit and (121, 100)
// is not.
bool HabitFormat::isCollidedAsPositionWithOffset(const Vec2& a, const Vec2& b, float offset) {
    return std::fabs(a.x - b.x) <= offset && std::fabs(a.y - b.y) <= offset;
}

// Goes through the game scene so that stage sounds also wait while the pause box holds the sound.
void HabitFormat::playEffect(const std::string& path, bool loop) {
    GameScene::playGameEffect(path, loop);
}

void HabitFormat::endGame() {
    // The host removes this stage from inside the call; keep it alive until the call has returned.
    engine::keepUntilFrameEnd(this);
    SpriteFrameCache::shared().removeSpriteFramesFromFile(stageFolder + "data_card.plist");
    SpriteFrameCache::shared().removeSpriteFramesFromFile(stageFolder + "data_item.plist");
    // The call to the host comes last, after the sheets are unloaded, because the host removes the
    // stage during it. Without a delegate only the unloading happens.
    if (delegate)
        delegate->endFormat(this);
}
