/*
 * Builds the consent popup and keeps its state in the nodes themselves: a row counts as checked
 * while its highlight sprite is visible. init calls setUi for the pictures and texts, then setMenu
 * for the touch areas and buttons, which hang on the sprite setUi made. Every item reports to
 * menuButtonCallbacks, which picks the action by tag. A tap on a row flips its highlight and
 * updates Accept; accepting saves the consent and starts the timed change of scene.
 */
#include "menu/PrivacyPopupScene.hpp"

#include "app/AppConfig.hpp"
#include "app/SceneFactory.hpp"
#include "app/Util.hpp"
#include "engine/action/CompositeActions.hpp"
#include "engine/action/InstantActions.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/base/Log.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Label.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/MenuItem.hpp"
#include "engine/scene/Sprite.hpp"
#include "ui/ParentalGate.hpp"
#include "ui/UiSound.hpp"

#include <cstdio>
#include <new>

namespace {
// The trailing slash is needed: privacyPath joins folder and file name without adding one.
constexpr const char* kFolder = "common/img/popup/privacy/";
constexpr engine::Color4B kTextColor{73, 42, 21, 255};
// Tags are looked up per parent. This one is on the layer. On the popup sprite, 9 and 10 are the
// highlights and 4 and 5 their check marks; in consentMenu, 2 and 3 are the rows, 6 and 7 the View
// labels and 8 is Accept.
constexpr int kPopupTag = 1;
constexpr int kAcceptTag = 8;

std::string privacyPath(const char* file) {
    char buffer[256];
    // A path longer than 255 characters would be cut off, not overflow the buffer.
    std::snprintf(buffer, sizeof buffer, "%s%s", kFolder, file);
    return buffer;
}

engine::Label* makeText(const std::string& text, float size, engine::TextHAlignment align) {
    engine::Label* label = engine::Label::createWithTTF(text, kPopupFont, size, engine::Size(), align);
    if (label)
        label->setTextColor(kTextColor);
    return label;
}

// Adds `node` (when it exists) to `parent` with the given anchor, position and z-order.
void place(engine::Node* parent, engine::Node* node, const engine::Vec2& anchor, const engine::Vec2& position,
           int z, int tag = engine::Node::INVALID_TAG, bool visible = true) {
    // Accepting null lets callers pass the result of a create call straight in: a picture or label
    // that could not be made is left out and the rest of the popup is still built.
    if (!parent || !node)
        return;
    node->setAnchorPoint(anchor);
    node->setPosition(position);
    node->setTag(tag);
    node->setVisible(visible);
    parent->addChild(node, z);
}

// `fallback` counts only while no language is stored. Just the value 1 means Korean, so the -1 and
// 0 passed by the callers both lead to English.
bool isKoreanSetting(int fallback) {
    return engine::Settings::shared().getIntegerForKey("is_korean", fallback) == 1;
}
} // namespace

engine::Scene* PrivacyPopupScene::createScene() {
    engine::Scene* scene = engine::Scene::create();
    // If the layer cannot be allocated or its init fails, the caller still gets a scene, only an
    // empty one.
    if (auto* layer = engine::makeAutoreleased(new (std::nothrow) PrivacyPopupScene(),
                                               [](PrivacyPopupScene& made) { return made.init(); }))
        scene->addChild(layer);
    return scene;
}

bool PrivacyPopupScene::init() {
    if (!engine::Layer::init())
        return false;
    // setUi must come first: setMenu finds the popup sprite by its tag and does nothing without
    // it.
    setUi();
    setMenu();
    return true;
}

// Null when the popup picture could not be loaded, so each caller checks the result.
engine::Node* PrivacyPopupScene::popup() const {
    return getChildByTag(kPopupTag);
}

void PrivacyPopupScene::setUi() {
    const bool korean = isKoreanSetting(-1);
    const engine::Size visible = engine::Director::shared().getVisibleSize();
    const engine::Vec2 centre(visible.width / 2, visible.height / 2);
    const engine::Vec2 middle(0.5f, 0.5f);

    place(this, engine::Sprite::create(privacyPath("background.jpg")), middle, centre, 0);
    engine::Sprite* popupSprite = engine::Sprite::create(privacyPath(korean ? "popup.png" : "popup_en.png"));
    if (!popupSprite)
        return;
    place(this, popupSprite, middle, centre, 1, kPopupTag);
    const engine::Size ps = popupSprite->getContentSize();
    // Heights count from the bottom edge, so the rows are measured down from the top: in a picture
    // 600 high their centres lie at 435 and 347. setMenu repeats these offsets for its touch
    // areas, and the two must be changed together.
    const float y1 = ps.height - 165;
    const float y2 = ps.height - 253;
    const char* formSelect = korean ? "form_select.png" : "form_select_en.png";
    const char* form = korean ? "form.png" : "form_en.png";
    const engine::Vec2 middleLeft(0, 0.5f);

    place(popupSprite,
          makeText(korean ? "서비스 약관 / 개인정보 보호 정책" : "Term of Service / Privacy Policy", 31,
                   engine::TextHAlignment::CENTER),
          middle, {ps.width / 2, ps.height - 65}, 3);
    // Hidden at first, which means unchecked. isCheckEnable reads the visibility of this sprite
    // and of the one tagged 10.
    place(popupSprite, engine::Sprite::create(privacyPath(formSelect)), middle, {ps.width / 2, y1}, 0, 9,
          false);
    place(popupSprite, engine::Sprite::create(privacyPath(formSelect)), middle, {ps.width / 2, y2}, 0, 10,
          false);
    place(popupSprite,
          makeText(korean ? "서비스 이용 약관 동의 (필수)"
                          : "I've read and accept the terms of Service (Rquired)",
                   20, engine::TextHAlignment::LEFT),
          middleLeft, {126, y1}, 3);
    place(popupSprite,
          makeText(korean ? "개인정보 수집 및 이용 동의 (필수)"
                          : "I've read and Accept the Privacy Policy (Required)",
                   20, engine::TextHAlignment::LEFT),
          middleLeft, {126, y2}, 3);
    place(popupSprite, engine::Sprite::create(privacyPath(form)), middle, {ps.width / 2, y1}, 0);
    place(popupSprite, engine::Sprite::create(privacyPath(form)), middle, {ps.width / 2, y2}, 0);
    place(popupSprite, engine::Sprite::create(privacyPath("check.png")), middle, {98, y1}, 3);
    // The mark's tag is its highlight's tag minus 5 (9 gives 4, 10 gives 5); clickTermBox relies
    // on that distance.
    place(popupSprite, engine::Sprite::create(privacyPath("check_select.png")), middle, {98, y1}, 3, 4,
          false);
    place(popupSprite, engine::Sprite::create(privacyPath("check.png")), middle, {98, y2}, 3);
    place(popupSprite, engine::Sprite::create(privacyPath("check_select.png")), middle, {98, y2}, 3, 5,
          false);
}

void PrivacyPopupScene::setMenu() {
    engine::Node* popupSprite = popup();
    if (!popupSprite)
        return;
    const bool korean = isKoreanSetting(-1);
    const engine::Size ps = popupSprite->getContentSize();
    auto callback = [this](engine::Ref* sender) { menuButtonCallbacks(sender); };

    consentMenu = engine::Menu::create();
    // With anchor and position at zero, the items' positions are coordinates of the popup sprite,
    // the same ones setUi uses.
    consentMenu->setAnchorPoint(engine::Vec2(0, 0));
    consentMenu->setPosition(engine::Vec2(0, 0));
    popupSprite->addChild(consentMenu, 2);

    const float rowY[2] = {ps.height - 165, ps.height - 253};
    for (int row = 0; row < 2; ++row) {
        // An item without a picture, given a size by hand, serves as the touch area of the whole
        // row. It spans x 76 to 576, covering the check box at 98 and the start of the text at
        // 126, and ends left of the View label's centre. At 70 high, with rows 88 apart, the two
        // areas leave a gap of 18.
        engine::MenuItemImage* area = engine::MenuItemImage::create();
        area->setCallback(callback);
        area->setContentSize(engine::Size(500, 70));
        // Tags 2 and 3, which menuButtonCallbacks maps to the highlights 9 and 10.
        place(consentMenu, area, {0, 0.5f}, {76, rowY[row]}, 0, 2 + row);
    }

    const float viewX = korean ? 664 : 720;
    const float viewY[2] = {ps.height - 165, ps.height - 254};
    for (int row = 0; row < 2; ++row) {
        engine::Label* text = makeText(korean ? "읽기" : "View", 21, engine::TextHAlignment::CENTER);
        if (!text)
            continue;
        engine::MenuItemLabel* view = engine::MenuItemLabel::create(text, callback);
        place(consentMenu, view, {0.5f, 0.5f}, {viewX, viewY[row]}, 0, 6 + row);
    }

    engine::Sprite* off = engine::Sprite::create(privacyPath("button_off.png"));
    engine::Sprite* on = engine::Sprite::create(privacyPath("button_on.png"));
    // Without both pictures there is no Accept button; rows and View labels still work, and
    // clickTermBox copes with the missing item.
    if (!off || !on)
        return;
    engine::MenuItemImage* accept = engine::MenuItemImage::createWithNodes(off, on, nullptr, callback);
    place(consentMenu, accept, {0.5f, 0.5f}, {ps.width / 2, ps.height - 351}, 0, kAcceptTag);
    // Matches the start state, in which both highlights are hidden.
    accept->setEnabled(false);
    engine::Label* acceptText = makeText(korean ? "확인" : "Accept", 27, engine::TextHAlignment::CENTER);
    if (acceptText) {
        acceptText->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        acceptText->setPosition(
            engine::Vec2(accept->getContentSize().width / 2, accept->getContentSize().height / 2));
        accept->addChild(acceptText, 3);
    }
}

void PrivacyPopupScene::menuButtonCallbacks(engine::Ref* sender) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    // While the scene fades out, taps end here, before the click sound.
    if (!node || leaving_)
        return;
    playEffect(kClickSound);
    switch (node->getTag()) {
    case 2:
        clickTermBox(9);
        break;
    case 3:
        clickTermBox(10);
        break;
    case 6:
    case 7:
        clickViewBox(node->getTag());
        break;
    case kAcceptTag:
        clickAcceptButton();
        break;
    default:
        break;
    }
}

bool PrivacyPopupScene::isCheckEnable() const {
    engine::Node* popupSprite = popup();
    if (!popupSprite)
        return false;
    // A highlight that was never created counts as unchecked, so Accept stays disabled.
    engine::Node* first = popupSprite->getChildByTag(9);
    engine::Node* second = popupSprite->getChildByTag(10);
    return first && second && first->isVisible() && second->isVisible();
}

void PrivacyPopupScene::clickTermBox(int formTag) {
    engine::Node* popupSprite = popup();
    if (!popupSprite)
        return;
    if (engine::Node* highlight = popupSprite->getChildByTag(formTag)) {
        highlight->setVisible(!highlight->isVisible());
        // The mark copies the highlight's state instead of being flipped itself, so the two cannot
        // drift apart.
        if (engine::Node* mark = popupSprite->getChildByTag(formTag - 5))
            mark->setVisible(highlight->isVisible());
    }
    auto* accept =
        consentMenu ? dynamic_cast<engine::MenuItemImage*>(consentMenu->getChildByTag(kAcceptTag)) : nullptr;
    if (!accept)
        return;
    // Read after the toggle, so it includes this tap: with row 10 already checked, checking row 9
    // enables Accept, and unchecking either one disables it again.
    const bool enabled = isCheckEnable();
    accept->setEnabled(enabled);
    // The pressed picture is the opposite of the normal one, so both change with the state. They
    // are swapped only as a pair; if one fails to load, the old pictures stay although the enabled
    // state has changed.
    engine::Sprite* normal =
        engine::Sprite::create(privacyPath(enabled ? "button_on.png" : "button_off.png"));
    engine::Sprite* pressed =
        engine::Sprite::create(privacyPath(enabled ? "button_off.png" : "button_on.png"));
    if (normal && pressed) {
        accept->setNormalImage(normal);
        accept->setSelectedImage(pressed);
    }
}

void PrivacyPopupScene::clickViewBox(int viewTag) {
    const bool korean = isKoreanSetting(0);
    const char* path = nullptr;
    if (viewTag == 6)
        path = korean ? "/policy/kr/service/" : "/policy/en/service/";
    else if (viewTag == 7)
        path = korean ? "/policy/kr/privacy/" : "/policy/en/privacy/";
    else
        return;
    // Every trailing slash is dropped because `path` starts with one: a base ending in two slashes
    // still gives a single slash at the join.
    std::string base = AppConfig::shared().policySiteBaseUrl;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    const std::string page = base + path;
    // The page address is captured by value, since the gate may call back after this method has
    // returned.
    ParentalGate::guard(this, [page] { Util::shared()->openNativeWebView(page); });
}

void PrivacyPopupScene::clickAcceptButton() {
    // menuButtonCallbacks checks this too, but the method is public and can be called directly.
    if (leaving_)
        return;
    // From here on every touch is ignored: the scene is on its way out and must replace itself only once.
    leaving_ = true;
    if (consentMenu) {
        if (auto* accept = dynamic_cast<engine::MenuItem*>(consentMenu->getChildByTag(kAcceptTag)))
            accept->setEnabled(false);
    }
    auto& settings = engine::Settings::shared();
    // Stored and flushed before the fade, so the consent is kept even if the app is closed during
    // the 1.5 seconds.
    settings.setBoolForKey("isCheckPrivacy", true);
    settings.flush();

    engine::LayerColor* fade = engine::LayerColor::create(engine::Color4B{0, 0, 0, 0}, 1280, 720);
    fade->setOpacity(0);
    addChild(fade, 100);
    fade->runAction(engine::Sequence::create({engine::FadeIn::create(1.5f), engine::RemoveSelf::create()}));
    // The change of scene runs on the layer, not on the fade node, which removes itself. The delay
    // equals the fade-in time, so the main scene, created only at that moment, replaces a screen
    // that has gone black.
    runAction(engine::Sequence::create({engine::DelayTime::create(1.5f), engine::CallFunc::create([] {
                                            engine::Director::shared().replaceScene(
                                                SceneFactory::createMainScene());
                                        })}));
}
