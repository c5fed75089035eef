/*
 * Builds the main menu and hands over to the game. init sets the shared game values, registers the
 * scene for the host's resume callback, loads texts and sprite sheets, and lets makeBg put up the
 * background, start bar and character; makeBg ends by starting the server flow. preparation offers
 * the same files as separate steps to run ahead. The start bar leads through game_call to
 * start_game, which replaces the scene with a fade.
 */
#include "menu/MainScene.hpp"

#include "app/SceneFactory.hpp"
#include "app/Util.hpp"
#include "engine/assets/Animation.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/assets/SpriteFrameCache.hpp"
#include "engine/audio/AudioEngine.hpp"
#include "engine/base/Log.hpp"
#include "engine/runtime/Clock.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/runtime/TransitionFade.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/MenuItem.hpp"
#include "engine/scene/Skeleton.hpp"
#include "engine/scene/Sprite.hpp"
#include "host/Host.hpp"
#include "menu/MainSceneInternal.hpp"
#include "ui/MyMenuItem.hpp"
#include "ui/UiSound.hpp"

#include <cstdlib>

// The main scene's core: creation and registration, the text tables and shared resources, the background with
// the title character and the start bar, and the hand-over to the game. The header and its actions are
// MainSceneHeader.cpp, the start-up server flow MainSceneServerFlow.cpp.

using namespace mainscene;

namespace {

MainScene* g_registered = nullptr;

// What the menu reads as it opens, named once for its own load and for the preparation ahead.
constexpr const char* kKoreanTexts = "strings_theme.xml";
constexpr const char* kEnglishTexts = "strings_theme_en.xml";
// init adds the sheets by index, 0 to 3, while preparation loops over the table, so an extra entry
// would be read ahead but not added until init names it too.
struct Sheet {
    const char* plist;
    const char* picture;
};
// In the order they are added; the loading animation's frames are in the first two.
constexpr Sheet kSheets[] = {{"img_icon.plist", "img_icon.png"},
                             {"img_box.plist", "img_box.png"},
                             {"data_item.plist", "data_item.png"},
                             {"data_item2.plist", "data_item2.png"}};
constexpr const char* kCharacterJson = "main/brush.json";
constexpr const char* kCharacterAtlas = "main/brush.atlas";

std::string titleNarration() {
    return Util::shared()->titleSound + (isKorean() ? ".mp3" : "_en.mp3");
}

// The background carries the title board: English play shows the English one ("main/brush_back_en.jpg"
// beside "main/brush_back.jpg"), when the assets have it.
std::string backgroundForLanguage(const std::string& picture) {
    // The suffix goes in before the last dot: "main/brush_back.jpg" becomes
    // "main/brush_back_en.jpg". A name without a dot, or with no English file beside it, is used
    // unchanged.
    const std::size_t dot = picture.rfind('.');
    if (isKorean() || dot == std::string::npos)
        return picture;
    std::string english = picture.substr(0, dot) + "_en" + picture.substr(dot);
    return engine::FileUtils::shared().isFileExist(english) ? english : picture;
}

} // namespace

namespace mainscene {

// A missing setting reads as 0 and so counts as English. The setting is read on every call, so a
// change takes effect with the next text looked up.
bool isKorean() {
    return engine::Settings::shared().getIntegerForKey("is_korean", 0) == 1;
}

float visibleHeight() {
    return engine::Director::shared().getVisibleSize().height;
}

engine::Node* atOrigin(engine::Node* popup) {
    popup->setAnchorPoint(engine::Vec2(0, 0));
    popup->setPosition(engine::Vec2(0, 0));
    return popup;
}

} // namespace mainscene

engine::Scene* MainScene::createScene() {
    engine::Scene* scene = engine::Scene::create();
    if (auto* layer = engine::makeAutoreleased<MainScene>())
        scene->addChild(layer);
    return scene;
}

// Nothing is read until a step is run. There are seven: two text tables, four sheets and the
// character. They capture pointers to string literals, so they stay valid after this returns.
std::vector<std::function<void()>> MainScene::preparation() {
    std::vector<std::function<void()>> steps;
    for (const char* table : {kKoreanTexts, kEnglishTexts})
        steps.emplace_back([table] { prepareStringTable(table); });
    for (const Sheet& sheet : kSheets)
        steps.emplace_back([sheet] {
            engine::SpriteFrameCache::shared().prepareSpriteFramesWithFile(sheet.plist, sheet.picture);
        });
    steps.emplace_back([] { engine::Skeleton::prepareFiles(kCharacterJson, kCharacterAtlas, 1.0f); });
    return steps;
}

MainScene* MainScene::registeredScene() {
    return g_registered;
}

// The registration is withdrawn here as well as in onExit because init makes it before the scene
// is shown: a scene dropped without onExit would otherwise leave a dangling pointer.
MainScene::~MainScene() {
    *alive_ = false;
    withdrawRegistration();
}

void MainScene::onExit() {
    // A scene on its way out takes no more host callbacks.
    withdrawRegistration();
    engine::Layer::onExit();
}

// A second main scene may be created before the first one leaves. Its init has then taken over the
// pointer and the callback, and the old scene's exit must not clear them. The check also makes a
// repeated call harmless.
void MainScene::withdrawRegistration() {
    if (g_registered == this) {
        g_registered = nullptr;
        Host::setResumeCallback(nullptr);
    }
}

// Must run before makeBg, which reads backgroundImage and titleSound from the shared Util.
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
    // Captures no scene but looks up the registered one when called, so a call that finds none
    // just logs.
    Host::setResumeCallback([] {
        if (MainScene* scene = MainScene::registeredScene())
            scene->onResume();
        else
            engine::log("____ %s", "nativeOnResumeCallback: no main scene");
    });

    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](engine::KeyCode code, engine::Event* event) { onKeyReleased(code, event); };
    engine::Director::shared().getEventDispatcher().addEventListenerWithSceneGraphPriority(keys, this);

    // Both languages are loaded, so text() can follow a changed setting without reading a file.
    koreanStrings = loadStringTable(kKoreanTexts);
    englishStrings = loadStringTable(kEnglishTexts);

    auto& frames = engine::SpriteFrameCache::shared();
    frames.addSpriteFramesWithFile(kSheets[0].plist, kSheets[0].picture);
    frames.addSpriteFramesWithFile(kSheets[1].plist, kSheets[1].picture);

    std::vector<engine::SpriteFrame*> loadFrames;
    // load_2 appears twice so that a repeating animation steps 1, 2, 3, 2 and back to 1 instead of
    // jumping from 3 to 1. A missing frame is logged and left out.
    for (const char* name : {"load_1.png", "load_2.png", "load_3.png", "load_2.png"}) {
        if (engine::SpriteFrame* frame = frames.getSpriteFrameByName(name))
            loadFrames.push_back(frame);
        else
            engine::log("____ %s, IMAGE IS NOT CONSIST :: %s", "load_anim", name);
    }
    if (!loadFrames.empty())
        engine::AnimationCache::shared().addAnimation(
            engine::Animation::createWithSpriteFrames(loadFrames, 0.2f), "load_anim");

    frames.addSpriteFramesWithFile(kSheets[2].plist, kSheets[2].picture);
    frames.addSpriteFramesWithFile(kSheets[3].plist, kSheets[3].picture);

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

    // Without a background picture the character hangs on contentLayer instead. The picture sits
    // at that layer's origin, so the character's position means the same in both cases.
    engine::Node* characterParent = contentLayer;
    if (engine::Sprite* bg = engine::Sprite::create(backgroundForLanguage(util->backgroundImage))) {
        bg->setPosition(engine::Vec2(0, 0));
        bg->setAnchorPoint(engine::Vec2(0, 0));
        bg->setName("bg");
        contentLayer->addChild(bg);
        characterParent = bg;
    }

    auto* startBar = MyMenuItem::create(
        "start_bar2.png", [this](engine::Ref* sender) { game_call(sender); }, true);
    // Heights are given as a distance down from the top edge: with 614 visible, the bar sits at
    // 614 - 523 = 91.
    startBar->setPosition(engine::Vec2(511, h - 523));
    mainMenu->addChild(startBar, 10);

    if (engine::Sprite* plate = engine::Sprite::create("image/main/button_ad.png")) {
        plate->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        plate->setPosition(engine::Vec2(145, h - 69));
        addChild(plate, 2);
    }

    playEffect(titleNarration());

    engine::Skeleton* character = engine::Skeleton::createWithJsonFile(kCharacterJson, kCharacterAtlas, 1.0f);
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
    // A sender that is not a menu item, or is null, leaves nothing to hide, but the game still
    // starts.
    if (auto* item = dynamic_cast<engine::MenuItem*>(sender)) {
        item->setEnabled(false);
        item->setVisible(false);
    }
    start_game();
}

void MainScene::start_game() {
    playEffect("sound/ui_base_4.mp3");
    playEffect(titleNarration());
    // Cleared before the next statement because createGameScene runs while the fade's arguments
    // are evaluated, so the new scene is already built with the flag false.
    Util::shared()->isGamePaused = false;
    engine::Director::shared().replaceScene(
        engine::TransitionFade::create(1.0f, SceneFactory::createGameScene(), engine::Color3B::BLACK));
}
