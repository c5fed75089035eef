#include "menu/MainScene.hpp"

engine::Scene* MainScene::createScene() {
    engine::Scene* scene = engine::Scene::create();
    auto* layer = new MainScene();
    if (layer->init()) {
        scene->addChild(layer);
        layer->release();
    } else {
        delete layer;
    }
    return scene;
}

bool MainScene::init() { return engine::Layer::init(); }
