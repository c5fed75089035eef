/*
 * Bends the progress of an action without changing its length. The curves are plain functions of a
 * progress from 0 to 1, and each ease action wraps an inner action of the same duration. On every
 * update the wrapper passes its progress through its ease() and hands the result to the inner
 * action, which is started and stopped along with it. Curves without parameters get their classes
 * from a macro; those with a period or rate are written out.
 */
#include "engine/action/Easing.hpp"

#include <cmath>
#include <numbers>

namespace engine {

namespace easing {

namespace {
constexpr float kOvershoot = 1.70158f;
constexpr float kPi = std::numbers::pi_v<float>;
} // namespace

// Falls below 0 before it rises: t = 0.5 gives 0.25 * (1.35079 - 1.70158), about -0.088. Inner
// actions must therefore cope with progress outside 0 to 1.
float backIn(float t) {
    return t * t * ((kOvershoot + 1) * t - kOvershoot);
}

// The mirror image, equal to 1 - backIn(1 - t), so it passes 1 and comes back: t = 0.5 gives about
// 1.088.
float backOut(float t) {
    t -= 1;
    return t * t * ((kOvershoot + 1) * t + kOvershoot) + 1;
}

float elasticIn(float t, float period) {
    if (t <= 0 || t >= 1)
        return t <= 0 ? 0 : 1;
    // The quarter-period shift puts the sine at -1 when t reaches 1, so the curve meets its end
    // value of 1. The period is a divisor and must not be 0.
    float s = period / 4;
    t -= 1;
    return -std::pow(2.0f, 10 * t) * std::sin((t - s) * kPi * 2 / period);
}

float elasticOut(float t, float period) {
    if (t <= 0 || t >= 1)
        return t <= 0 ? 0 : 1;
    float s = period / 4;
    return std::pow(2.0f, -10 * t) * std::sin((t - s) * kPi * 2 / period) + 1;
}

float exponentialIn(float t) {
    // The ends are returned exactly, because the power alone would still give 2^-10, about 0.001,
    // at t = 0.
    if (t <= 0 || t >= 1)
        return t <= 0 ? 0 : 1;
    return std::pow(2.0f, 10 * (t - 1));
}

float exponentialOut(float t) {
    if (t <= 0 || t >= 1)
        return t <= 0 ? 0 : 1;
    return 1 - std::pow(2.0f, -10 * t);
}

float sineIn(float t) {
    // The explicit 1 avoids the rounding left by the cosine of a float half pi, so the action ends
    // exactly on its target.
    return t >= 1 ? 1 : 1 - std::cos(t * kPi / 2);
}

float sineOut(float t) {
    return std::sin(t * kPi / 2);
}

float sineInOut(float t) {
    return t >= 1 ? 1 : -0.5f * (std::cos(kPi * t) - 1);
}

// Four parabolas with the same factor, 2.75 squared, that meet at the value 1. The later ones are
// centred on 1.5, 2.25 and 2.625 over 2.75 and dip to 0.75, 0.9375 and 0.984375. At t = 1 the last
// gives 0.125 squared + 0.984375 = 1.
float bounceOut(float t) {
    if (t < 1 / 2.75f)
        return 7.5625f * t * t;
    if (t < 2 / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

// A rate above 1 starts slowly: t = 0.5 with rate 2 gives 0.25.
float easeIn(float t, float rate) {
    return std::pow(t, rate);
}

float easeOut(float t, float rate) {
    return std::pow(t, 1 / rate);
}

} // namespace easing

bool ActionEase::initWithAction(ActionInterval* inner) {
    inner_ = inner;
    return initWithDuration(inner ? inner->getDuration() : 0);
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (inner_)
        inner_->startWithTarget(target);
}

void ActionEase::stop() {
    if (inner_)
        inner_->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t) {
    // Only the value is bent, not the time, so the inner action follows this action's clock and
    // never has its own step() called from here.
    if (inner_)
        inner_->update(ease(t));
}

namespace {
template <typename T> T* makeEase(T* ease, ActionInterval* inner) {
    return makeAutoreleased(ease, [inner](T& made) { made.initWithAction(inner); });
}
} // namespace

// The curve must take the progress as its only argument. A null inner action gives a null result,
// before anything is allocated.
#define ENGINE_DEFINE_EASE(Name, curve)                                                                      \
    Name* Name::create(ActionInterval* inner) {                                                              \
        return inner ? makeEase(new Name(), inner) : nullptr;                                                \
    }                                                                                                        \
    float Name::ease(float t) const {                                                                        \
        return curve(t);                                                                                     \
    }

ENGINE_DEFINE_EASE(EaseBackIn, easing::backIn)
ENGINE_DEFINE_EASE(EaseBackOut, easing::backOut)
ENGINE_DEFINE_EASE(EaseExponentialIn, easing::exponentialIn)
ENGINE_DEFINE_EASE(EaseExponentialOut, easing::exponentialOut)
ENGINE_DEFINE_EASE(EaseSineIn, easing::sineIn)
ENGINE_DEFINE_EASE(EaseSineOut, easing::sineOut)
ENGINE_DEFINE_EASE(EaseSineInOut, easing::sineInOut)
ENGINE_DEFINE_EASE(EaseBounceOut, easing::bounceOut)
#undef ENGINE_DEFINE_EASE

EaseElasticOut* EaseElasticOut::create(ActionInterval* inner, float period) {
    if (!inner)
        return nullptr;
    auto* ease = makeEase(new EaseElasticOut(), inner);
    // Setting the period after initialisation is enough, since only ease() reads it.
    ease->period_ = period;
    return ease;
}

float EaseElasticOut::ease(float t) const {
    return easing::elasticOut(t, period_);
}

EaseElasticIn* EaseElasticIn::create(ActionInterval* inner, float period) {
    if (!inner)
        return nullptr;
    auto* ease = makeEase(new EaseElasticIn(), inner);
    ease->period_ = period;
    return ease;
}

float EaseElasticIn::ease(float t) const {
    return easing::elasticIn(t, period_);
}

EaseIn* EaseIn::create(ActionInterval* inner, float rate) {
    if (!inner)
        return nullptr;
    auto* ease = makeEase(new EaseIn(), inner);
    ease->rate_ = rate;
    return ease;
}

float EaseIn::ease(float t) const {
    return easing::easeIn(t, rate_);
}

EaseOut* EaseOut::create(ActionInterval* inner, float rate) {
    if (!inner)
        return nullptr;
    auto* ease = makeEase(new EaseOut(), inner);
    ease->rate_ = rate;
    return ease;
}

float EaseOut::ease(float t) const {
    // Raises to 1 / rate, which undoes easeIn() at the same rate: with rate 2, a progress of 0.25
    // becomes 0.5. The rate must not be 0.
    return easing::easeOut(t, rate_);
}

} // namespace engine
