#pragma once

#include "engine/base/Geometry.hpp"
#include "engine/render/View.hpp"
#include "engine/scene/ActionManager.hpp"
#include "engine/scene/EventDispatcher.hpp"
#include "engine/scene/Scheduler.hpp"

#include <functional>
#include <memory>

namespace engine {

class Scene;

// What the nodes of the graph call while they live: their timers and updates, their actions, their input
// listeners, and the view their visible size comes from. These exist as soon as a node needs them, with or
// without a Director; the Director steps them each frame, resets them between runs and reports which scene
// runs, so the scene graph never reaches up to the Director.
class NodeServices {
public:
    static NodeServices& shared();

    Scheduler& getScheduler() { return *scheduler_; }
    ActionManager& getActionManager() { return *actionManager_; }
    EventDispatcher& getEventDispatcher() { return *eventDispatcher_; }

    View* getView() const { return view_.get(); }
    // Takes the view over; a null view is ignored.
    void setView(std::unique_ptr<View> view);
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;

    // The running scene as its owner reports it (null while none runs or nobody reports one): the input
    // reaches only its nodes.
    Scene* getRunningScene() const { return runningScene_ ? runningScene_() : nullptr; }
    void setRunningSceneSource(std::function<Scene*()> source) { runningScene_ = std::move(source); }

    // Fresh managers: nothing scheduled, no listener and no action survives into the next run (the view
    // stays). The action manager is a scheduler target of its own, stepped before every other update.
    void resetManagers();

private:
    NodeServices();
    std::unique_ptr<View> view_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ActionManager> actionManager_;
    std::unique_ptr<EventDispatcher> eventDispatcher_;
    std::function<Scene*()> runningScene_;
};

} // namespace engine
