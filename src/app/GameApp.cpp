/*
 * Takes the app from surface setup to the splash and halts and restarts it around its time in the
 * background. The launch goes in order: a view, the language setting, the design size, then the
 * first scene, which relies on the last two. Whatever the background handler stops or holds, the
 * foreground handler starts or releases again.
 */
#include "app/GameApp.hpp"

#include "app/LogoScene.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/audio/SoundPause.hpp"
#include "engine/render/View.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Scene.hpp"

using namespace engine;

GameApp::GameApp() = default;

GameApp::~GameApp() = default;

void GameApp::initSurfaceAttributes() {
    SurfaceAttributes attributes;
    attributes.red = attributes.green = attributes.blue = attributes.alpha = 8;
    attributes.depth = 24;
    attributes.stencil = 8;
    attributes.multisamplingCount = 0;
    Application::setSurfaceAttributes(attributes);
}

bool GameApp::applicationDidFinishLaunching() {
    Director& director = Director::shared();
    // The Director starts with an untitled stand-in; the window takes its title from the view set here.
    if (!director.getView() || director.getView()->getTitle().empty())
        director.setView(std::make_unique<View>("My Game"));

    Settings& settings = Settings::shared();
    // The device language counts only while the key is unset: "ko" stores 1, "en" or "ja" stores
    // 0, and later launches find that value and skip this.
    if (settings.getIntegerForKey("is_korean", -1) == -1) {
        settings.setIntegerForKey("is_korean", deviceLanguage() == "ko" ? 1 : 0);
        settings.flush();
    }

    director.setAnimationInterval(1.0 / 60);
    director.getView()->setDesignResolutionSize(1024, 614, ResolutionPolicy::EXACT_FIT);
    // LogoScene::init reads is_korean straight away, so the key must be settled by now.
    director.runWithScene(LogoScene::createScene());
    return true;
}

void GameApp::applicationDidEnterBackground() {
    Director& director = Director::shared();
    director.pause();
    director.stopAnimation();
    SoundPause::hold(SoundPause::Reason::BACKGROUND);
}

void GameApp::applicationWillEnterForeground() {
    Director& director = Director::shared();
    director.startAnimation();
    director.resume();
    // What the game's pause box paused stays paused until the box is answered.
    SoundPause::release(SoundPause::Reason::BACKGROUND);
}
