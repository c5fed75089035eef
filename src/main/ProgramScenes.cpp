/*
 * Gives the scene factory the addresses of three creation functions; no scene is built by the
 * registration itself.
 */
#include "main/ProgramScenes.hpp"

#include "app/SceneFactory.hpp"
#include "game/GameHabitCharacter.hpp"
#include "menu/MainScene.hpp"
#include "menu/PrivacyPopupScene.hpp"

void registerProgramScenes() {
    SceneFactory::setMainScene(&MainScene::createScene);
    SceneFactory::setConsentScene(&PrivacyPopupScene::createScene);
    SceneFactory::setGameScene(&GameHabitCharacter::createScene);
}
