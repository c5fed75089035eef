#include "main/ProgramScenes.hpp"

#include "app/SceneFactory.hpp"
#include "engine/render/FontCache.hpp"
#include "game/GameHabitCharacter.hpp"
#include "menu/MainScene.hpp"
#include "menu/PrivacyPopupScene.hpp"
#include "ui/UiSound.hpp"

void registerProgramScenes() {
    SceneFactory::setMainScene(&MainScene::createScene);
    SceneFactory::setConsentScene(&PrivacyPopupScene::createScene);
    SceneFactory::setGameScene(&GameHabitCharacter::createScene);
    SceneFactory::setMenusPreparer([] { engine::FontCache::shared().prepare(kPopupFont); });
}
