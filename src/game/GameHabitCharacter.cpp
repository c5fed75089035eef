#include "game/GameHabitCharacter.hpp"

#include "engine/base/Ref.hpp"

engine::Scene* GameHabitCharacter::createScene() {
    engine::Scene* scene = engine::Scene::create();
    if (GameHabitCharacter* layer = create())
        scene->addChild(layer);
    return scene;
}

GameHabitCharacter* GameHabitCharacter::create() {
    return engine::makeAutoreleased<GameHabitCharacter>();
}

bool GameHabitCharacter::init() {
    return engine::Layer::init();
}
