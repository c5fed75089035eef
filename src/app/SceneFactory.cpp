/*
 * Keeps three scene builders and a list of preparation steps in file-local globals. The setters
 * replace what was there, and the create functions go through one helper that handles an empty
 * builder. A scene is built only when asked for, and each request runs the builder again.
 */
#include "app/SceneFactory.hpp"

#include "engine/base/Log.hpp"

#include <utility>

namespace {

struct Entry {
    // Used only in the log line for an empty builder.
    const char* name;
    SceneFactory::Builder builder;
};

Entry g_mainScene{"main scene", {}};
Entry g_consentScene{"consent scene", {}};
Entry g_gameScene{"game scene", {}};
std::vector<std::function<void()>> g_menusPreparer;

engine::Scene* build(const Entry& entry) {
    if (!entry.builder) {
        engine::log("SceneFactory: no %s is registered", entry.name);
        return nullptr;
    }
    return entry.builder();
}

} // namespace

engine::Scene* SceneFactory::createMainScene() {
    return build(g_mainScene);
}

engine::Scene* SceneFactory::createConsentScene() {
    return build(g_consentScene);
}

engine::Scene* SceneFactory::createGameScene() {
    return build(g_gameScene);
}

bool SceneFactory::prepareMenus(std::size_t step) {
    if (step >= g_menusPreparer.size())
        return false;
    // True means this step ran, not that more remain: with three steps, 0 to 2 give true and 3
    // gives false.
    g_menusPreparer[step]();
    return true;
}

void SceneFactory::setMenusPreparer(std::vector<std::function<void()>> steps) {
    g_menusPreparer = std::move(steps);
}

void SceneFactory::setMainScene(Builder builder) {
    g_mainScene.builder = std::move(builder);
}

void SceneFactory::setConsentScene(Builder builder) {
    g_consentScene.builder = std::move(builder);
}

void SceneFactory::setGameScene(Builder builder) {
    g_gameScene.builder = std::move(builder);
}

void SceneFactory::clear() {
    for (Entry* entry : {&g_mainScene, &g_consentScene, &g_gameScene})
        entry->builder = nullptr;
    g_menusPreparer.clear();
}
