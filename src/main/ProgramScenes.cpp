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
    // The consent scene and the menu share the font; the rest is the menu's.
    std::vector<std::function<void()>> steps{[] { engine::FontCache::shared().prepare(kPopupFont); }};
    for (auto& step : MainScene::preparation())
        steps.push_back(std::move(step));
    SceneFactory::setMenusPreparer(std::move(steps));
}
