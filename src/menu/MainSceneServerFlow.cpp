/*
 * Turns the service's answer into what the player sees first. requestInfo runs the exchange, also
 * after a language switch, and hands the result to onStartupResult, which picks one outcome. The
 * event list lives in the shared Util, not in the scene: its front entry is the one on show, and
 * advanceEventList drops it before showEventPopUp looks again. Once the list is empty, control
 * passes to showAppAdPoUp.
 */
#include "menu/MainScene.hpp"

#include "app/Util.hpp"
#include "engine/action/CompositeActions.hpp"
#include "engine/action/InstantActions.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/assets/Animation.hpp"
#include "engine/platform/Application.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Sprite.hpp"
#include "menu/AdAppPopup.hpp"
#include "menu/EventAppPopup.hpp"
#include "menu/MainSceneInternal.hpp"
#include "net/CommonRPC.hpp"
#include "ui/CommonPopup.hpp"
#include "ui/ParentalGate.hpp"
#include "ui/ToastBox.hpp"
#include "ui/TouchBlocker.hpp"

// The main scene's start-up server flow: the exchange with its loading animation, the notices it may end in
// (network error, maintenance, forced update), then the header, the events one after another and the
// cross-promotion popup; the host's resume moves the event list on.

using namespace mainscene;

// ---------------------------------------------------------------------------------------------------------
// Start-up flow

void MainScene::requestInfo() {
    if (!checkInternet()) {
        showNetworkError();
        return;
    }
    showLoading();
    // The callback holds its own copy of the pointer, so the flag can still be read when the scene
    // is gone; `this` may be touched only after that check.
    std::shared_ptr<bool> alive = alive_;
    CommonRPC::getInstance()->startNetwork([this, alive](bool succeeded) {
        // The answer may arrive after this scene was replaced (the start bar was pressed meanwhile).
        if (*alive)
            onStartupResult(succeeded);
    });
}

bool MainScene::checkInternet() {
    Util* util = Util::shared();
    return util->isWifiConnected() || util->isNetWorkConnected();
}

void MainScene::showLoading() {
    // Clearing an earlier layer first keeps at most one child under kLoadingTag, which is all that
    // hideLoading removes.
    hideLoading();
    const engine::Size win = engine::Director::shared().getWinSize();
    engine::LayerColor* loading =
        engine::LayerColor::create(engine::Color4B{0, 0, 0, 100}, win.width, win.height);
    loading->setAnchorPoint(engine::Vec2(0, 0));
    loading->setPosition(engine::Vec2(0, 0));
    loading->setTag(kLoadingTag);
    // 185 lies above the popups at 180 and below the network error at 190.
    addChild(loading, 185);
    addTouchBlockers(loading);

    engine::Sprite* spinner = engine::Sprite::create();
    spinner->setPosition(engine::Vec2(win.width / 2, win.height / 2));
    loading->addChild(spinner);
    if (engine::Animation* animation = engine::AnimationCache::shared().getAnimation("load_anim"))
        spinner->runAction(engine::RepeatForever::create(engine::Animate::create(animation)));
}

void MainScene::hideLoading() {
    if (engine::Node* loading = getChildByTag(kLoadingTag))
        removeChild(loading, true);
}

void MainScene::showNetworkError() {
    addChild(atOrigin(CommonPopup::create(NETWORK_ERROR, [](int) { engine::exitProcess(0); })), 190,
             kNetworkErrorTag);
}

bool MainScene::checkActive() {
    return Util::shared()->serviceActive == 1;
}

bool MainScene::checkUpdate() {
    Util* util = Util::shared();
    // Strictly greater: 13 against an installed 12 forces the update, 12 against 12 does not.
    return util->versionCode > util->getVersionCode();
}

// The order of the tests matters: with the service inactive and a newer version out, only the
// maintenance notice appears.
void MainScene::onStartupResult(bool succeeded) {
    hideLoading();
    if (!succeeded) {
        showNetworkError();
    } else if (!checkActive()) {
        addChild(atOrigin(CommonPopup::create(MAINTENANCE, [](int) { engine::exitProcess(0); })), 180);
        return;
    } else if (checkUpdate()) {
        showForcedUpdate();
        return;
    } else {
        setHeader();
        showEventPopUp();
    }
    // Maintenance and forced update return before this point and leave the flag set. Once it is
    // cleared, setHeader returns at once, so the exchange after a language switch adds no second
    // set of header buttons.
    if (isFirstEntry)
        isFirstEntry = false;
}

void MainScene::showForcedUpdate() {
    // From now on onKeyReleased ignores the back key.
    updateForced_ = true;
    const bool korean = isKorean();
    auto* box = ToastBox::create(
        [this](ToastBox*, int) {
            // The gate's second callback calls showForcedUpdate again, so the notice can come back
            // after the gate.
            ParentalGate::guard(
                this, [] { Util::shared()->updateApp(); }, [this] { showForcedUpdate(); });
        },
        korean ? "최신 버전으로 업데이트가 필요해요." : "Update the app to the latest version.",
        korean ? "확인" : "Ok", "", true);
    addChild(box, 180, kMessageBoxTag);
}

void MainScene::showEventPopUp() {
    Util* util = Util::shared();
    if (util->eventInfos.empty()) {
        showAppAdPoUp();
        return;
    }
    addChild(atOrigin(EventAppPopup::create(util->eventInfos.front(), [this] { advanceEventList(); })), 180,
             kEventPopupTag);
}

void MainScene::advanceEventList() {
    Util* util = Util::shared();
    // onResume comes here too, whatever is on show, so the list may already be empty, and erasing
    // from an empty list is undefined.
    if (!util->eventInfos.empty())
        util->eventInfos.erase(util->eventInfos.begin());
    showEventPopUp();
}

void MainScene::showAppAdPoUp() {
    Util* util = Util::shared();
    if (!util->isTimeToShowPopup() || util->popupInfos.empty())
        return;
    // Even with popupInfos filled there may be no record to take; then no popup is added.
    if (std::optional<PopupInfo> record = AdAppPopup::takeNextRecord())
        addChild(atOrigin(AdAppPopup::create(*record)), 180, kAdPopupTag);
}

void MainScene::onResume() {
    runAction(engine::Sequence::create(
        {engine::DelayTime::create(0.3f), engine::CallFunc::create([this] { advanceEventList(); })}));
}
