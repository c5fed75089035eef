#pragma once

#include "engine/base/Color.hpp"
#include "engine/scene/TransitionScene.hpp"

namespace engine {

// Replaces the running scene through a colour: the old scene fades out to the colour in the first half of
// `duration`, the new one fades in from it in the second half. The new scene enters when the transition
// starts (its actions run from then on); the old one exits at the half-way point. From its start to its end
// it holds the event dispatcher's input: no touch or key reaches either scene, and a touch in progress at
// the start is cancelled.
class TransitionFade : public TransitionScene {
public:
    static TransitionFade* create(float duration, Scene* scene, const Color3B& color = Color3B::BLACK);
    bool initWithDuration(float duration, Scene* scene, const Color3B& color);
    Scene* getInScene() const override { return inScene_.get(); }
    float getDuration() const override { return duration_; }
    const char* traceName() const override { return "fade"; }

    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void visit(Renderer& renderer, const AffineTransform& parentToWorld) override;
    const char* kindName() const override { return "Scene"; }
    // The dump shows the incoming scene.
    std::vector<Node*> dumpChildren() const override;

private:
    void finish();
    void holdInput();
    void releaseInput();
    RefPtr<Scene> inScene_;
    RefPtr<Scene> outScene_;
    float duration_ = 0;
    Color3B color_;
    float elapsed_ = 0;
    bool outExited_ = false;
    bool holdingInput_ = false;
};

} // namespace engine
