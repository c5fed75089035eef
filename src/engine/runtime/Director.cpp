#include "engine/runtime/Director.hpp"

#include "engine/base/Log.hpp"
#include "engine/base/Trace.hpp"
#include "engine/runtime/TransitionFade.hpp"
#include "engine/scene/NodeDump.hpp"
#include "engine/scene/Scene.hpp"

namespace engine {

Director& Director::shared() {
    // Never destroyed: nodes freed during program exit still unregister from its managers.
    static Director* director = new Director();
    return *director;
}

Director::Director() {
    // Input reaches the nodes of the scene this Director runs.
    NodeServices::shared().setRunningSceneSource([this] { return runningScene_.get(); });
    if (!Trace::shared().hasClock())
        Trace::shared().setClock([this] { return totalTime_; });
}

void Director::setView(View* view) {
    if (!view) {
        log("Director::setView: view is null");
        return;
    }
    NodeServices::shared().setView(view);
}

Size Director::getVisibleSize() const {
    return NodeServices::shared().getVisibleSize();
}
Vec2 Director::getVisibleOrigin() const {
    return NodeServices::shared().getVisibleOrigin();
}
Size Director::getWinSize() const {
    return getView()->getDesignResolutionSize();
}

std::string Director::contentClassName(Node* scene) {
    if (!scene)
        return "";
    if (auto* fade = dynamic_cast<TransitionFade*>(scene))
        return contentClassName(fade->getInScene());
    std::string own = systemClassName(scene);
    if (!own.empty())
        return own;
    for (Node* child : scene->getChildren()) {
        std::string cls = systemClassName(child);
        if (!cls.empty())
            return cls;
    }
    return scene->kindName();
}

namespace {

void traceSceneChange(Scene* scene) {
    auto* fade = dynamic_cast<TransitionFade*>(scene);
    trace(TraceEvent("scene")
              .str("to", Director::contentClassName(scene))
              .str("transition", fade ? "fade" : "none")
              .num("duration", fade ? fade->getDuration() : 0.0));
}

} // namespace

void Director::runWithScene(Scene* scene) {
    if (!scene) {
        log("Director::runWithScene: scene is null");
        return;
    }
    if (runningScene_ || nextScene_)
        log("Director::runWithScene: a scene is already running; it is replaced");
    traceSceneChange(scene);
    nextScene_ = scene;
}

void Director::replaceScene(Scene* scene) {
    if (!scene) {
        log("Director::replaceScene: scene is null");
        return;
    }
    traceSceneChange(scene);
    // Two replacements within one frame: the later one wins.
    nextScene_ = scene;
}

void Director::setNextScene() {
    if (!nextScene_)
        return;
    RefPtr<Scene> next = nextScene_;
    nextScene_ = nullptr;
    RefPtr<Scene> old = runningScene_;
    if (old == next)
        return;
    auto* fade = dynamic_cast<TransitionFade*>(next.get());
    if (fade) {
        // The fade takes the old scene over (it reads it as the running scene on entry) and ends it half-way.
        next->onEnter();
    } else if (old) {
        old->onExitTransitionDidStart();
        old->onExit();
        old->cleanup();
    }
    runningScene_ = next;
    if (!fade) {
        next->onEnter();
        next->onEnterTransitionDidFinish();
    }
    // The old scene is freed with the frame's pool, never in the middle of the switch.
    if (old) {
        old->retain();
        old->autorelease();
    }
}

void Director::transitionFinished(Scene* transition, Scene* scene) {
    if (runningScene_.get() != transition)
        return;
    runningScene_ = scene;
}

void Director::pause() {
    paused_ = true;
}
void Director::resume() {
    paused_ = false;
}
void Director::stopAnimation() {
    animating_ = false;
}
void Director::startAnimation() {
    animating_ = true;
}

void Director::setAnimationInterval(double seconds) {
    if (seconds <= 0) {
        log("Director::setAnimationInterval: invalid interval %g", seconds);
        return;
    }
    animationInterval_ = seconds;
}

void Director::tick(float dt) {
    setNextScene();
    totalTime_ += dt;
    ++frames_;
    if (!paused_)
        getScheduler().update(dt);
    AutoreleasePool::shared().drain();
}

void Director::drawScene(Renderer& renderer) {
    if (runningScene_)
        runningScene_->visit(renderer, AffineTransform::identity());
}

void Director::reset() {
    nextScene_ = nullptr;
    if (RefPtr<Scene> old = runningScene_) {
        runningScene_ = nullptr;
        if (old->isRunning()) {
            old->onExitTransitionDidStart();
            old->onExit();
        }
        old->cleanup();
    }
    AutoreleasePool::shared().drain();
    NodeServices::shared().resetManagers();
    paused_ = false;
    animating_ = true;
    animationInterval_ = 1.0 / 60;
    totalTime_ = 0;
    frames_ = 0;
}

} // namespace engine
