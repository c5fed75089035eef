#include "engine/runtime/Director.hpp"

#include "engine/assets/PictureResidency.hpp"
#include "engine/assets/Texture.hpp"
#include "engine/base/Log.hpp"
#include "engine/base/Trace.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/scene/NodeDump.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/TransitionScene.hpp"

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

void Director::setView(std::unique_ptr<View> view) {
    if (!view) {
        log("Director::setView: view is null");
        return;
    }
    NodeServices::shared().setView(std::move(view));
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
    if (const TransitionScene* transition = scene->asTransition())
        return contentClassName(transition->getInScene());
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
    const TransitionScene* transition = scene->asTransition();
    trace(TraceEvent("scene")
              .str("to", Director::contentClassName(scene))
              .str("transition", transition ? transition->traceName() : "none")
              .num("duration", transition ? transition->getDuration() : 0.0));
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
    nextSceneTextures_.clear();
    incomingNodes_.clear();
    if (!nextScene_)
        return;
    RefPtr<Scene> next = nextScene_;
    nextScene_ = nullptr;
    RefPtr<Scene> old = runningScene_;
    if (old == next)
        return;
    const bool transition = next->asTransition() != nullptr;
    if (transition) {
        // The transition takes the old scene over (it reads it as the running scene on entry) and ends it.
        next->onEnter();
    } else if (old) {
        old->onExitTransitionDidStart();
        old->onExit();
        old->cleanup();
        sceneLeft();
    }
    runningScene_ = next;
    if (!transition) {
        next->onEnter();
        next->onEnterTransitionDidFinish();
    }
    // The old scene is freed with the frame's pool, never in the middle of the switch.
    keepUntilFrameEnd(old.get());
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
    PictureResidency::shared().frameStarted();
    setNextScene();
    totalTime_ += dt;
    ++frames_;
    getEventDispatcher().update(dt);
    if (!paused_)
        getScheduler().update(dt);
    AutoreleasePool::shared().drain();
    if (sceneLeft_)
        releaseUnusedPictures();
}

namespace {

// Every node of `node`'s subtree, with the scene a transition brings in (which is not its child); `incoming`
// tells the nodes of a scene that is not running yet.
template <typename Visit> void walkNodes(Node* node, bool incoming, Visit& visit) {
    visit(node, incoming);
    for (Node* child : node->getChildren())
        walkNodes(child, incoming, visit);
    if (const TransitionScene* transition = node->asTransition())
        if (Scene* in = transition->getInScene())
            walkNodes(in, true, visit);
}

} // namespace

void Director::collectLiveTextures(std::vector<Texture*>& out) const {
    out.clear();
    auto collect = [&out](Node* node, bool) { node->collectTextures(out); };
    if (runningScene_)
        walkNodes(runningScene_.get(), false, collect);
    if (nextScene_ && nextScene_ != runningScene_)
        walkNodes(nextScene_.get(), true, collect);
}

void Director::decodeAhead() {
    liveTextures_.clear();
    nextSceneTextures_.clear();
    incomingNodes_.clear();
    auto visit = [&](Node* node, bool incoming) {
        if (incoming)
            incomingNodes_.push_back(node);
        node->collectTextures(liveTextures_);
    };
    if (runningScene_)
        walkNodes(runningScene_.get(), false, visit);
    if (nextScene_ && nextScene_ != runningScene_) {
        const std::size_t runningCount = liveTextures_.size();
        walkNodes(nextScene_.get(), true, visit);
        // A scene that replaces the running one at once is drawn whole in its first frame.
        if (!nextScene_->asTransition())
            nextSceneTextures_.assign(liveTextures_.begin() + static_cast<std::ptrdiff_t>(runningCount),
                                      liveTextures_.end());
    }
    PictureResidency::shared().holdFrame(liveTextures_);
}

bool Director::prepareAhead(Renderer& renderer, double secondsLeft) {
    // A label's picture takes 0.1 to 2.5 ms (large outlined text), which is not known before it is made.
    constexpr double kLabelSeconds = 0.0025;
    while (secondsLeft >= kLabelSeconds && !incomingNodes_.empty()) {
        Node* node = incomingNodes_.back();
        incomingNodes_.pop_back();
        if (node->prepareToDraw()) {
            // Its new picture (a label's) is decoded already; what the scene holds is noted again next frame.
            return true;
        }
    }
    return PictureResidency::shared().uploadAhead(nextSceneTextures_, renderer.sdlRenderer(), secondsLeft);
}

std::unordered_set<const Texture*> Director::texturesInUse() const {
    std::vector<Texture*> textures;
    collectLiveTextures(textures);
    return std::unordered_set<const Texture*>(textures.begin(), textures.end());
}

void Director::sceneLeft() {
    sceneLeft_ = true;
}

void Director::releaseUnusedPictures() {
    sceneLeft_ = false;
    PictureResidency::shared().sceneLeft(texturesInUse());
    ++scenesLeft_;
}

void Director::drawScene(Renderer& renderer) {
    if (runningScene_)
        runningScene_->visit(renderer, AffineTransform::identity());
}

void Director::reset() {
    nextScene_ = nullptr;
    nextSceneTextures_.clear();
    incomingNodes_.clear();
    liveTextures_.clear();
    sceneLeft_ = false;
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
