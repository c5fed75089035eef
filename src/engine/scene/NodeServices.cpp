/*
 * Builds the shared services on first use and hooks the action manager into the scheduler, so
 * stepping the scheduler also advances the actions.
 */
#include "engine/scene/NodeServices.hpp"

#include "engine/scene/Action.hpp"

#include <climits>

namespace engine {

NodeServices& NodeServices::shared() {
    // Never destroyed: nodes freed during program exit still unregister from its managers.
    static NodeServices* services = new NodeServices();
    return *services;
}

NodeServices::NodeServices() : view_(std::make_unique<View>()) {
    resetManagers();
}

void NodeServices::setView(std::unique_ptr<View> view) {
    // The size getters dereference view_ unchecked, so it must stay non-null.
    if (view)
        view_ = std::move(view);
}

Size NodeServices::getVisibleSize() const {
    return view_->getVisibleSize();
}

Vec2 NodeServices::getVisibleOrigin() const {
    return view_->getVisibleOrigin();
}

void NodeServices::resetManagers() {
    // Replaced first because the old scheduler's callback holds a raw pointer to the old action
    // manager.
    scheduler_ = std::make_unique<Scheduler>();
    actionManager_ = std::make_unique<ActionManager>();
    eventDispatcher_ = std::make_unique<EventDispatcher>();
    ActionManager* actions = actionManager_.get();
    scheduler_->scheduleUpdate(actions, INT_MIN, false, [actions](float dt) { actions->update(dt); });
}

} // namespace engine
