#include "engine/base/Ref.hpp"

#include "engine/base/Log.hpp"

#include <algorithm>

namespace engine {

Ref::~Ref() = default;

void Ref::retain() {
    ++referenceCount_;
}

void Ref::release() {
    if (referenceCount_ == 0) {
        // A release too many would free the object twice; refuse it and say so.
        log("Ref::release: object %p has no reference left", static_cast<void*>(this));
        return;
    }
    if (--referenceCount_ == 0)
        delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::shared().add(this);
    return this;
}

void keepUntilFrameEnd(Ref* object) {
    if (!object)
        return;
    object->retain();
    object->autorelease();
}

AutoreleasePool& AutoreleasePool::shared() {
    // Never destroyed: objects may still be autoreleased while other statics are torn down.
    static AutoreleasePool* pool = new AutoreleasePool();
    return *pool;
}

void AutoreleasePool::add(Ref* object) {
    if (object)
        objects_.push_back(object);
}

void AutoreleasePool::drain() {
    // Take the current batch first: releases may autorelease new objects, which belong to the next drain.
    std::vector<Ref*> batch;
    batch.swap(objects_);
    for (Ref* object : batch)
        object->release();
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

} // namespace engine
