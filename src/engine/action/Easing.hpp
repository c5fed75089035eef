/*
 * Runs an interval action along a curve instead of linearly. ActionEase takes the place of the
 * inner action it holds and overrides start, stop and update, while each concrete class supplies
 * the curve through ease(). The curves are also declared as free functions in namespace easing,
 * apart from the action classes. Curves without a parameter get their class from a macro; the
 * elastic and rate ones are written out because they carry a value of their own.
 */
#pragma once

#include "engine/scene/Action.hpp"

namespace engine {

// Plays an inner interval action with its time remapped by an easing curve.
class ActionEase : public ActionInterval {
public:
    bool initWithAction(ActionInterval* inner);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    ActionInterval* getInnerAction() const { return inner_.get(); }

protected:
    // Being const, a curve works from t and its own parameter and keeps no progress between
    // updates.
    virtual float ease(float t) const = 0;
    // Holds a reference, so the inner action lives at least as long as this wrapper.
    RefPtr<ActionInterval> inner_;
};

// The easing curves (t in 0..1); every one maps 0 to 0 and 1 to 1.
namespace easing {
float backIn(float t);
float backOut(float t);
float elasticIn(float t, float period);
float elasticOut(float t, float period);
float exponentialIn(float t);
float exponentialOut(float t);
float sineIn(float t);
float sineOut(float t);
float sineInOut(float t);
float bounceOut(float t);
float easeIn(float t, float rate);
float easeOut(float t, float rate);
} // namespace easing

// Declares create() and ease() without bodies, so each name listed below also needs both defined
// in a source file.
#define ENGINE_DECLARE_EASE(Name)                                                                            \
    class Name : public ActionEase {                                                                         \
    public:                                                                                                  \
        static Name* create(ActionInterval* inner);                                                          \
                                                                                                             \
    protected:                                                                                               \
        float ease(float t) const override;                                                                  \
    };

ENGINE_DECLARE_EASE(EaseBackIn)
ENGINE_DECLARE_EASE(EaseBackOut)
ENGINE_DECLARE_EASE(EaseExponentialIn)
ENGINE_DECLARE_EASE(EaseExponentialOut)
ENGINE_DECLARE_EASE(EaseSineIn)
ENGINE_DECLARE_EASE(EaseSineOut)
ENGINE_DECLARE_EASE(EaseSineInOut)
ENGINE_DECLARE_EASE(EaseBounceOut)
#undef ENGINE_DECLARE_EASE

// Elastic curves with a period (0.3 is the classic spring).
class EaseElasticOut : public ActionEase {
public:
    static EaseElasticOut* create(ActionInterval* inner, float period = 0.3f);

protected:
    float ease(float t) const override;
    // Same value as the default argument of create(); change the two together.
    float period_ = 0.3f;
};

class EaseElasticIn : public ActionEase {
public:
    static EaseElasticIn* create(ActionInterval* inner, float period = 0.3f);

protected:
    float ease(float t) const override;
    float period_ = 0.3f;
};

// Polynomial ease with a rate (t^rate).
class EaseIn : public ActionEase {
public:
    static EaseIn* create(ActionInterval* inner, float rate);

protected:
    float ease(float t) const override;
    // By the t^rate rule, rate 2 turns t = 0.5 into 0.25.
    float rate_ = 2;
};

class EaseOut : public ActionEase {
public:
    static EaseOut* create(ActionInterval* inner, float rate);

protected:
    float ease(float t) const override;
    float rate_ = 2;
};

} // namespace engine
