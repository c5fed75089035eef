/*
 * Implements actions that do their whole work in one update() call and ignore the time passed to
 * it. Each create() builds its object through makeAutoreleased, and update() then acts on target_
 * or calls the stored function.
 */
#include "engine/action/InstantActions.hpp"

#include "engine/scene/Node.hpp"

namespace engine {

namespace {
template <typename T> T* autoreleased(T* action) {
    return makeAutoreleased(action, [](T&) {});
}
} // namespace

Show* Show::create() {
    return autoreleased(new Show());
}

void Show::update(float) {
    if (target_)
        target_->setVisible(true);
}

Hide* Hide::create() {
    return autoreleased(new Hide());
}

void Hide::update(float) {
    if (target_)
        target_->setVisible(false);
}

CallFunc* CallFunc::create(std::function<void()> function) {
    return makeAutoreleased(new CallFunc(),
                            [&](CallFunc& action) { action.function_ = std::move(function); });
}

void CallFunc::update(float) {
    // Calling an empty std::function throws std::bad_function_call, so an empty one is skipped.
    if (function_)
        function_();
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> function) {
    return makeAutoreleased(new CallFuncN(),
                            [&](CallFuncN& action) { action.function_ = std::move(function); });
}

void CallFuncN::update(float) {
    // target_ is passed on as it is, even when null, so the function has to allow for that.
    if (function_)
        function_(target_);
}

RemoveSelf* RemoveSelf::create() {
    return autoreleased(new RemoveSelf());
}

void RemoveSelf::update(float) {
    if (target_)
        target_->removeFromParentAndCleanup(true);
}

} // namespace engine
