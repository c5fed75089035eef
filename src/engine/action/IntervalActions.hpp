/*
 * Declares the timed actions that move, scale, rotate, fade or animate a node. The pairs differ in
 * what they store: a "To" action keeps a final value and derives the change when it starts, while
 * a "By" action keeps a change or factor. MoveTo and ScaleBy reuse the update() of the class they
 * derive from and replace only how the start is prepared, and the two fades only preset FadeTo's
 * final opacity. Objects come from the static create() functions, which also fill in the protected
 * or private fields.
 */
#pragma once

#include "engine/assets/Animation.hpp"
#include "engine/base/Geometry.hpp"
#include "engine/scene/Action.hpp"

namespace engine {

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    void update(float t) override;
};

class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    // Hides the one-argument initWithDuration of the base class, so code holding a MoveBy has to
    // pass a delta too.
    bool initWithDuration(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 delta_;
    // Not constant during a run: update() shifts it by whatever others moved the node.
    Vec2 start_;
    // The position this action set last, against which update() detects moves by others.
    Vec2 previous_;
};

class MoveTo : public MoveBy {
public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;

private:
    // Kept apart from delta_, which is recomputed from it at each start.
    Vec2 end_;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    // In ScaleTo endX_ and endY_ are final scales; in ScaleBy they are factors on the starting
    // scale.
    float startX_ = 1, startY_ = 1, endX_ = 1, endY_ = 1, deltaX_ = 0, deltaY_ = 0;
};

class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float scale);
    static ScaleBy* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
};

// Rotates to an angle the short way round (degrees, clockwise).
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float end_ = 0, start_ = 0, delta_ = 0;
};

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    // delta_ is the request and stays as given; start_ is read from the target at each start.
    float delta_ = 0, start_ = 0;
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    uint8_t to_ = 255;
    // Overwritten with the target's opacity at each start.
    uint8_t from_ = 255;
};

// Fades to full opacity.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
};

// Fades to zero opacity.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
};

// Shows the frames of an animation on the target sprite; the duration is the animation's times its loops.
class Animate : public ActionInterval {
public:
    static Animate* create(Animation* animation);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Animation* getAnimation() const { return animation_.get(); }

private:
    RefPtr<Animation> animation_;
    // The frame the sprite showed when the action started, held so that it still exists when
    // stop() puts it back.
    RefPtr<SpriteFrame> originalFrame_;
    // Index of the frame set last, or -1 before the first update of a run.
    int lastFrameIndex_ = -1;
};

} // namespace engine
