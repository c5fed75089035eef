#include "engine/runtime/TransitionFade.hpp"

#include "engine/base/Log.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/runtime/Director.hpp"

#include <algorithm>

namespace engine {

namespace {
const char* const STEP_KEY = "TransitionFade.step";
// Frame times summed in float: a fade of N frames must end on frame N, not one later.
constexpr float TIME_SLACK = 1e-4f;
} // namespace

TransitionFade* TransitionFade::create(float duration, Scene* scene, const Color3B& color) {
    return makeAutoreleased(new TransitionFade(), [&](TransitionFade& transition) {
        return transition.initWithDuration(duration, scene, color);
    });
}

bool TransitionFade::initWithDuration(float duration, Scene* scene, const Color3B& color) {
    if (!scene) {
        log("TransitionFade: no scene to fade to");
        return false;
    }
    if (!Scene::init())
        return false;
    duration_ = std::max(0.0f, duration);
    inScene_ = scene;
    color_ = color;
    return true;
}

void TransitionFade::holdInput() {
    if (holdingInput_)
        return;
    holdingInput_ = true;
    Director::shared().getEventDispatcher().holdInput();
}

void TransitionFade::releaseInput() {
    if (!holdingInput_)
        return;
    holdingInput_ = false;
    Director::shared().getEventDispatcher().releaseInput();
}

void TransitionFade::onEnter() {
    // First, while the old scene is still the running one: its touches in progress are cancelled.
    holdInput();
    // The scene being replaced is still the Director's running one at this point.
    Scene* running = Director::shared().getRunningScene();
    if (running && running != this && running != inScene_.get())
        outScene_ = running;
    Scene::onEnter();
    if (outScene_)
        outScene_->onExitTransitionDidStart();
    if (inScene_ && !inScene_->isRunning())
        inScene_->onEnter();
    elapsed_ = 0;
    outExited_ = false;
    schedule(
        [this](float dt) {
            elapsed_ += dt;
            if (!outExited_ && elapsed_ + TIME_SLACK >= duration_ / 2) {
                outExited_ = true;
                if (outScene_) {
                    RefPtr<Scene> out = outScene_;
                    // Freed at the end of the frame, never in the middle of this step.
                    keepUntilFrameEnd(out.get());
                    outScene_ = nullptr;
                    out->onExit();
                    out->cleanup();
                    Director::shared().sceneLeft();
                }
            }
            if (elapsed_ + TIME_SLACK >= duration_)
                finish();
        },
        0, STEP_KEY);
}

void TransitionFade::finish() {
    unschedule(STEP_KEY);
    // The transition itself goes away at the end of the frame; its scene stays running without a new onEnter.
    keepUntilFrameEnd(this);
    Node::onExit();
    Node::cleanup();
    releaseInput();
    RefPtr<Scene> in = inScene_;
    Director::shared().transitionFinished(this, in.get());
    if (in)
        in->onEnterTransitionDidFinish();
}

void TransitionFade::onExit() {
    // Left before it finished (replaced again, or the Director was reset): both scenes leave with it.
    releaseInput();
    Scene::onExit();
    if (outScene_ && outScene_->isRunning())
        outScene_->onExit();
    if (inScene_ && inScene_->isRunning())
        inScene_->onExit();
}

void TransitionFade::cleanup() {
    Scene::cleanup();
    if (outScene_)
        outScene_->cleanup();
    if (inScene_)
        inScene_->cleanup();
    outScene_ = nullptr;
}

void TransitionFade::visit(Renderer& renderer, const AffineTransform& parentToWorld) {
    float half = duration_ / 2;
    float alpha;
    Scene* shown;
    if (elapsed_ < half) {
        shown = outScene_.get();
        alpha = half > 0 ? elapsed_ / half : 1;
    } else {
        shown = inScene_.get();
        alpha = half > 0 ? 1 - (elapsed_ - half) / half : 0;
    }
    if (shown)
        shown->visit(renderer, parentToWorld);
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    auto opacity = static_cast<uint8_t>(alpha * 255 + 0.5f);
    if (opacity == 0)
        return;
    Size size = Director::shared().getVisibleSize();
    Vec2 origin = Director::shared().getVisibleOrigin();
    Vec2 corners[4] = {parentToWorld.apply(origin), parentToWorld.apply(origin + Vec2(size.width, 0)),
                       parentToWorld.apply(origin + Vec2(size.width, size.height)),
                       parentToWorld.apply(origin + Vec2(0, size.height))};
    renderer.drawColorQuad(corners, Color4B{color_.r, color_.g, color_.b, opacity});
}

std::vector<Node*> TransitionFade::dumpChildren() const {
    if (inScene_)
        return {inScene_.get()};
    return {};
}

} // namespace engine
