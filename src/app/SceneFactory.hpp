#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace engine {
class Scene;
}

// The one place where a scene asks for the next one. The splash, the consent scene, the main menu and the
// game scene start each other through these named entries, so app/ never includes the menu or the game, and
// the menu and the game never include each other. The program's entry fills the entries at start-up
// (registerProgramScenes, in main/). An entry that was never filled gives null and a log line; the Director
// refuses a null scene with a log line of its own, so the running scene stays and the program carries on.
class SceneFactory {
public:
    using Builder = std::function<engine::Scene*()>;

    // The main menu.
    static engine::Scene* createMainScene();
    // The one-time consent scene.
    static engine::Scene* createConsentScene();
    // The game scene of one round.
    static engine::Scene* createGameScene();

    // Gets ready ahead what the consent scene and the main menu open first (their font, the menu's text
    // tables, sprite sheets and title character), one piece a frame, so the frames that build them do less;
    // the splash calls it once the game's files are in, with step 0, 1, ... until it gives false (no such
    // step; always, when unset).
    static bool prepareMenus(std::size_t step);
    static void setMenusPreparer(std::vector<std::function<void()>> steps);

    // Sets the builder the matching create function calls; an empty builder clears the entry.
    static void setMainScene(Builder builder);
    static void setConsentScene(Builder builder);
    static void setGameScene(Builder builder);
    // Empties every entry.
    static void clear();
};
