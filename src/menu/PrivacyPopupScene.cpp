#include "menu/PrivacyPopupScene.hpp"

engine::Scene* PrivacyPopupScene::createScene() {
    engine::Scene* scene = engine::Scene::create();
    auto* layer = new PrivacyPopupScene();
    if (layer->init()) {
        scene->addChild(layer);
        layer->release();
    } else {
        delete layer;
    }
    return scene;
}

bool PrivacyPopupScene::init() { return engine::Layer::init(); }
