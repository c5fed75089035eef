#include "menu/MainScene.hpp"

#include "app/AppConfig.hpp"
#include "app/SceneFactory.hpp"
#include "app/Util.hpp"
#include "engine/action/CompositeActions.hpp"
#include "engine/action/InstantActions.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/assets/Animation.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/assets/SpriteFrameCache.hpp"
#include "engine/audio/AudioEngine.hpp"
#include "engine/base/Log.hpp"
#include "engine/platform/Application.hpp"
#include "engine/runtime/Clock.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/runtime/TransitionFade.hpp"
#include "engine/scene/AddOwned.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/MenuItem.hpp"
#include "engine/scene/Skeleton.hpp"
#include "engine/scene/Sprite.hpp"
#include "host/Host.hpp"
#include "menu/AdAppPopup.hpp"
#include "menu/EventAppPopup.hpp"
#include "net/CommonRPC.hpp"
#include "app/PictureCache.hpp"
#include "ui/CommonPopup.hpp"
#include "ui/MyMenuItem.hpp"
#include "ui/OptionPopup.hpp"
#include "ui/ScaleMenuItem.hpp"
#include "ui/ToastBox.hpp"
#include "ui/TouchBlocker.hpp"
#include "ui/UiSound.hpp"

#include <cstdlib>
#include <cstring>

namespace {

MainScene* g_registered = nullptr;

constexpr int kLoadingTag = 2;
constexpr int kSettingsTag = 100;
constexpr int kMessageBoxTag = 102;
constexpr int kAdPopupTag = 103;
constexpr int kExitBoxTag = 104;
constexpr int kEventPopupTag = 105;
constexpr int kNetworkErrorTag = 190;

bool isKorean() {
    return engine::Settings::shared().getIntegerForKey("is_korean", 0) == 1;
}

std::string titleNarration() {
    return Util::shared()->titleSound + (isKorean() ? ".mp3" : "_en.mp3");
}

float visibleHeight() {
    return engine::Director::shared().getVisibleSize().height;
}

const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The popups (not the message boxes) are laid out from their bottom-left corner at the scene's origin.
engine::Node* atOrigin(engine::Node* popup) {
    popup->setAnchorPoint(engine::Vec2(0, 0));
    popup->setPosition(engine::Vec2(0, 0));
    return popup;
}

// The picture of a header button: the cached picture of the URL. "" (and one log line) when the URL has no
// usable name, or when the cache holds a file under it that the game cannot show, which is never decoded. A
// picture that is not there at all keeps its path, which the button reports as missing.
std::string cachedPicture(const std::string& url) {
    const std::string name = Util::getImageName(url);
    const std::string path = PictureCache::pathOf(name);
    if (path.empty() || (!PictureCache::has(name) && engine::FileUtils::shared().isFileExist(path))) {
        engine::log("____ %s, IMAGE IS NOT CONSIST :: %s", "setHeader", url.c_str());
        return "";
    }
    return path;
}

} // namespace

engine::Scene* MainScene::createScene() {
    engine::Scene* scene = engine::Scene::create();
    if (auto* layer = engine::makeAutoreleased<MainScene>())
        scene->addChild(layer);
    return scene;
}

MainScene* MainScene::registeredScene() {
    return g_registered;
}

MainScene::~MainScene() {
    *alive_ = false;
    withdrawRegistration();
}

void MainScene::onExit() {
    // A scene on its way out takes no more host callbacks.
    withdrawRegistration();
    engine::Layer::onExit();
}

void MainScene::withdrawRegistration() {
    if (g_registered == this) {
        g_registered = nullptr;
        Host::setResumeCallback(nullptr);
    }
}

void MainScene::initGameType() {
    Util* util = Util::shared();
    util->backgroundImage = "main/brush_back.jpg";
    util->titleSound = "title";
    util->gameKind = 5;
    util->gameId = 0;
    util->habitType = 1;
}

bool MainScene::init() {
    initGameType();
    if (!engine::Layer::init())
        return false;
    std::srand(static_cast<unsigned>(engine::currentTimeSeconds()));

    isFirstEntry = true;
    g_registered = this;
    Host::setResumeCallback([] {
        if (MainScene* scene = MainScene::registeredScene())
            scene->onResume();
        else
            engine::log("____ %s", "nativeOnResumeCallback: no main scene");
    });

    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](engine::KeyCode code, engine::Event* event) { onKeyReleased(code, event); };
    engine::Director::shared().getEventDispatcher().addEventListenerWithSceneGraphPriority(keys, this);

    koreanStrings = loadStringTable("strings_theme.xml");
    englishStrings = loadStringTable("strings_theme_en.xml");

    auto& frames = engine::SpriteFrameCache::shared();
    frames.addSpriteFramesWithFile("img_icon.plist", "img_icon.png");
    frames.addSpriteFramesWithFile("img_box.plist", "img_box.png");

    std::vector<engine::SpriteFrame*> loadFrames;
    for (const char* name : {"load_1.png", "load_2.png", "load_3.png", "load_2.png"}) {
        if (engine::SpriteFrame* frame = frames.getSpriteFrameByName(name))
            loadFrames.push_back(frame);
        else
            engine::log("____ %s, IMAGE IS NOT CONSIST :: %s", "load_anim", name);
    }
    if (!loadFrames.empty())
        engine::AnimationCache::shared().addAnimation(
            engine::Animation::createWithSpriteFrames(loadFrames, 0.2f), "load_anim");

    frames.addSpriteFramesWithFile("data_item.plist", "data_item.png");
    frames.addSpriteFramesWithFile("data_item2.plist", "data_item2.png");

    // The menu music plays whatever the sound switch says.
    engine::AudioEngine::play2d("back.mp3", true, 1.0f);

    contentLayer = engine::Layer::create();
    addChild(contentLayer);
    makeBg();
    return true;
}

std::string MainScene::text(const std::string& key) const {
    return lookupText(isKorean() ? koreanStrings : englishStrings, key);
}

void MainScene::makeBg() {
    if (!isFirstEntry)
        return;
    const float h = visibleHeight();
    Util* util = Util::shared();

    mainMenu = engine::Menu::create();
    mainMenu->setAnchorPoint(engine::Vec2(0, 0));
    mainMenu->setPosition(engine::Vec2(0, 0));
    addChild(mainMenu, 3);

    engine::Node* characterParent = contentLayer;
    if (engine::Sprite* bg = engine::Sprite::create(util->backgroundImage)) {
        bg->setPosition(engine::Vec2(0, 0));
        bg->setAnchorPoint(engine::Vec2(0, 0));
        bg->setName("bg");
        contentLayer->addChild(bg);
        characterParent = bg;
    }

    auto* startBar = new MyMenuItem(
        "start_bar2.png", [this](engine::Ref* sender) { game_call(sender); }, true);
    startBar->setPosition(engine::Vec2(511, h - 523));
    mainMenu->addChild(startBar, 10);

    if (engine::Sprite* plate = engine::Sprite::create("image/main/button_ad.png")) {
        plate->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        plate->setPosition(engine::Vec2(145, h - 69));
        addChild(plate, 2);
    }

    playEffect(titleNarration());

    engine::Skeleton* character =
        engine::Skeleton::createWithJsonFile("main/brush.json", "main/brush.atlas", 1.0f);
    if (character) {
        character->setPosition(engine::Vec2(567, h - 430));
        characterParent->addChild(character);
        character->setAnimation(1, "1", true);
    }

    requestInfo();
}

void MainScene::game_call(engine::Ref* sender) {
    // The first press wins: the bar is disabled and hidden, and a press in the same frame is ignored.
    if (gameStarting_)
        return;
    gameStarting_ = true;
    if (auto* item = dynamic_cast<engine::MenuItem*>(sender)) {
        item->setEnabled(false);
        item->setVisible(false);
    }
    start_game();
}

void MainScene::start_game() {
    playEffect("sound/ui_base_4.mp3");
    playEffect(titleNarration());
    Util::shared()->isGamePaused = false;
    engine::Director::shared().replaceScene(
        engine::TransitionFade::create(1.0f, SceneFactory::createGameScene(), engine::Color3B::BLACK));
}

// ---------------------------------------------------------------------------------------------------------
// Header and actions

void MainScene::setHeader() {
    if (!isFirstEntry)
        return;
    const float h = visibleHeight();
    Util* util = Util::shared();
    const std::string morePicture = cachedPicture(util->moreIcon);
    const std::string videoPicture = cachedPicture(util->youtubeImage);

    if (engine::Sprite* plate = engine::Sprite::create("image/main/button_ad.png")) {
        plate->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        plate->setPosition(engine::Vec2(145, h - 69));
        addChild(plate, 2);
    }

    struct HeaderButton {
        int tag;
        std::string picture;
        engine::Vec2 position;
        bool scaled;
    };
    const HeaderButton buttons[] = {
        {0, morePicture, {102, h - 19}, true},
        {1, videoPicture, {216, h - 19}, true},
        {3, "image/main/button_setup.png", {967, h - 9}, false},
    };
    for (const HeaderButton& b : buttons) {
        auto* item =
            new ScaleMenuItem(b.picture, [this](engine::Ref* sender) { callbackHeaderButtons(sender); });
        item->setAnchorPoint(engine::Vec2(0.5f, 1));
        item->setPosition(b.position);
        item->setTag(b.tag);
        const float width = item->getContentSize().width;
        // An item without a picture has no width: it stays unscaled (and invisible).
        if (b.scaled && width > 0)
            item->setScale((width <= 112 ? 112.0f : 105.0f) / width);
        mainMenu->addChild(item);
    }

    CommonRPC::getInstance()->setUserAction("show", util->getPackageID(), util->getOS(), util->getLanguage(),
                                            1, 0, 0, 0, util->morePackage);
}

void MainScene::callbackHeaderButtons(engine::Ref* sender) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    if (!node)
        return;
    playEffect(kClickSound);
    Util* util = Util::shared();
    switch (node->getTag()) {
    case 0:
        util->move_app(util->morePackage);
        CommonRPC::getInstance()->setUserAction("click", util->getPackageID(), util->getOS(),
                                                util->getLanguage(), 1, 0, 0, 0, util->morePackage);
        break;
    case 1:
        util->moveYoutube(util->youtubeLink);
        break;
    case 3: {
        auto* popup = new OptionPopup(CATEGORY_THREE, [this](int index) {
            engine::log("%s [%d] %s , Button Index : %d", baseName(__FILE__), __LINE__,
                        "callbackHeaderButtons", index);
            if (index == 0)
                changeLanguage();
            else if (index == 2)
                showWebView();
        });
        engine::addOwned(this, atOrigin(popup), 180, kSettingsTag);
        break;
    }
    default:
        break;
    }
}

void MainScene::changeLanguage() {
    playEffect("sound/ui_base_1.mp3");
    auto* box = new ToastBox(
        [this](ToastBox*, int index) {
            if (index == 1)
                language_call();
        },
        text("lang_change"), text("no"), text("yes"), true);
    engine::addOwned(this, box, 190, kMessageBoxTag);
}

void MainScene::language_call() {
    const engine::Size win = engine::Director::shared().getWinSize();
    engine::LayerColor* curtain =
        engine::LayerColor::create(engine::Color4B{0, 0, 0, 255}, win.width, win.height);
    curtain->setAnchorPoint(engine::Vec2(0, 0));
    curtain->setOpacity(0);
    addChild(curtain, 9999);

    auto& settings = engine::Settings::shared();
    settings.setIntegerForKey("is_korean", settings.getIntegerForKey("is_korean", 0) == 1 ? 0 : 1);
    settings.flush();

    curtain->runAction(engine::Sequence::create(
        {engine::FadeIn::create(1.0f), engine::CallFunc::create([this] { requestInfo(); }),
         engine::FadeOut::create(1.0f), engine::RemoveSelf::create()}));
}

void MainScene::showWebView() {
    std::string base = AppConfig::shared().policySiteBaseUrl;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    Util* util = Util::shared();
    util->openNativeWebView(
        base + (util->getLanguage() == "korean" ? "/policy/kr/privacy/" : "/policy/en/privacy/"));
}

void MainScene::onKeyReleased(engine::KeyCode keyCode, engine::Event*) {
    if (keyCode != engine::KeyCode::BACK && keyCode != engine::KeyCode::ESCAPE)
        return;
    for (int tag : {kAdPopupTag, kSettingsTag, kMessageBoxTag, kExitBoxTag}) {
        if (engine::Node* child = getChildByTag(tag)) {
            removeChild(child, true);
            return;
        }
    }
    make_finish_popup();
}

void MainScene::make_finish_popup() {
    auto* box = new ToastBox(
        [](ToastBox*, int index) {
            if (index == 1)
                engine::exitProcess(0);
        },
        text("finish"), text("no"), text("yes"), true);
    box->setName("toast");
    engine::addOwned(this, box, 100, kExitBoxTag);
}

// ---------------------------------------------------------------------------------------------------------
// Start-up flow

void MainScene::requestInfo() {
    if (!checkInternet()) {
        showNetworkError();
        return;
    }
    showLoading();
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
    hideLoading();
    const engine::Size win = engine::Director::shared().getWinSize();
    engine::LayerColor* loading =
        engine::LayerColor::create(engine::Color4B{0, 0, 0, 100}, win.width, win.height);
    loading->setAnchorPoint(engine::Vec2(0, 0));
    loading->setPosition(engine::Vec2(0, 0));
    loading->setTag(kLoadingTag);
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
    engine::addOwned(this, atOrigin(new CommonPopup(NETWORK_ERROR, [](int) { engine::exitProcess(0); })), 190,
                     kNetworkErrorTag);
}

bool MainScene::checkActive() {
    return Util::shared()->serviceActive == 1;
}

bool MainScene::checkUpdate() {
    Util* util = Util::shared();
    return util->versionCode > util->getVersionCode();
}

void MainScene::onStartupResult(bool succeeded) {
    hideLoading();
    if (!succeeded) {
        showNetworkError();
    } else if (!checkActive()) {
        engine::addOwned(this, atOrigin(new CommonPopup(MAINTENANCE, [](int) { engine::exitProcess(0); })),
                         180);
        return;
    } else if (checkUpdate()) {
        const bool korean = isKorean();
        auto* box = new ToastBox([](ToastBox*, int) { Util::shared()->updateApp(); },
                                 korean ? "최신 버전으로 업데이트가 필요해요."
                                        : "Update the app to the latest version.",
                                 korean ? "확인" : "Ok", "", true);
        engine::addOwned(this, box, 180, kMessageBoxTag);
        return;
    } else {
        setHeader();
        showEventPopUp();
    }
    if (isFirstEntry)
        isFirstEntry = false;
}

void MainScene::showEventPopUp() {
    Util* util = Util::shared();
    if (util->eventInfos.empty()) {
        showAppAdPoUp();
        return;
    }
    engine::addOwned(this, atOrigin(new EventAppPopup([this] { advanceEventList(); })), 180, kEventPopupTag);
}

void MainScene::advanceEventList() {
    Util* util = Util::shared();
    if (!util->eventInfos.empty())
        util->eventInfos.erase(util->eventInfos.begin());
    showEventPopUp();
}

void MainScene::showAppAdPoUp() {
    Util* util = Util::shared();
    if (!util->isTimeToShowPopup() || util->popupInfos.empty())
        return;
    engine::addOwned(this, atOrigin(new AdAppPopup()), 180, kAdPopupTag);
}

void MainScene::onResume() {
    runAction(engine::Sequence::create(
        {engine::DelayTime::create(0.3f), engine::CallFunc::create([this] { advanceEventList(); })}));
}
