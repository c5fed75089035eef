#pragma once

#include "app/StringTable.hpp"
#include "engine/scene/EventDispatcher.hpp"
#include "engine/scene/Layer.hpp"
#include "engine/scene/Scene.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Menu;
class Ref;
} // namespace engine

// The main menu: background with the animated title character, the start bar, the header of service-driven
// buttons, the settings popup, the exit question, and the start-up flow that decides between the service
// notices, the forced update and the normal menu with its event and cross-promotion popups.
// Popups are children of this layer with fixed tags: 2 loading, 100 settings, 102 message box,
// 103 cross-promotion, 104 exit question, 105 event, 190 network error.
// One class over three units, by concern: MainScene.cpp (the core), MainSceneHeader.cpp (the header and its
// actions) and MainSceneServerFlow.cpp (the start-up server flow).
class MainScene : public engine::Layer {
public:
    // The class's name in the trace (a dump's `cls`, a scene change's `to`).
    const char* className() const override { return "MainScene"; }

    // --- core (MainScene.cpp) ---
    // A scene holding one MainScene layer (the scene stays empty when init fails).
    static engine::Scene* createScene();
    // What the menu reads as it opens, read ahead one step at a time (its text tables, sprite sheets and
    // title character) into the caches its own load then takes them from.
    static std::vector<std::function<void()>> preparation();
    ~MainScene() override;
    bool init() override;
    void onExit() override;
    void initGameType();
    void makeBg();
    void game_call(engine::Ref* sender);
    void start_game();
    // The text of `key` in the current language.
    std::string text(const std::string& key) const;
    // The main scene the host's resume callback reaches (null when none is alive).
    static MainScene* registeredScene();

    // --- header and actions (MainSceneHeader.cpp) ---
    void setHeader();
    void callbackHeaderButtons(engine::Ref* sender);
    void changeLanguage();
    void language_call();
    void showWebView();
    void onKeyReleased(engine::KeyCode keyCode, engine::Event* event);
    void make_finish_popup();

    // --- start-up server flow (MainSceneServerFlow.cpp) ---
    void requestInfo();
    bool checkInternet();
    void showLoading();
    void hideLoading();
    void showNetworkError();
    bool checkActive();
    bool checkUpdate();
    void showEventPopUp();
    void showAppAdPoUp();
    // The host's resume callback: after 0.3 s the event list moves on.
    void onResume();
    // The start-up exchange's outcome.
    void onStartupResult(bool succeeded);
    // Drops the front event (when there is one) and offers the next popup.
    void advanceEventList();
    // The forced-update box; its button leads (through the parental gate) to the store and the app's end. A
    // gate closed without passing brings the box back: the old version stays unplayable.
    void showForcedUpdate();

    // --- core: the layers, the texts, the first pass (isFirstEntry is read by every unit) ---
    engine::Layer* contentLayer = nullptr;
    engine::Menu* mainMenu = nullptr;
    StringTable koreanStrings;
    StringTable englishStrings;
    bool isFirstEntry = true;

private:
    // --- core ---
    void withdrawRegistration();
    bool gameStarting_ = false;

    // --- start-up server flow ---
    // Shared with callbacks that may outlive the scene (the start-up exchange): false once it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // True once the forced update was asked for: from then on the back key does nothing.
    bool updateForced_ = false;

    // --- header: a language switch is running (its black screen is up) ---
    bool switchingLanguage_ = false;
};
