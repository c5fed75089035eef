#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

// Intrusive reference count. A new object starts with one reference owned by its creator;
// `autorelease` hands that reference to the pool drained at the end of the current frame.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    // Drops one reference; the object deletes itself when none is left.
    void release();
    // Schedules one `release` for the end of the frame and returns this object.
    Ref* autorelease();
    unsigned int getReferenceCount() const { return referenceCount_; }

protected:
    Ref() = default;

private:
    unsigned int referenceCount_ = 1;
};

// The pool that `autorelease` fills; the frame loop drains it once per frame.
class AutoreleasePool {
public:
    static AutoreleasePool& shared();
    void add(Ref* object);
    // Releases every object added since the last drain (objects added while draining wait for the next one).
    void drain();
    bool contains(const Ref* object) const;
    std::size_t size() const { return objects_.size(); }

private:
    std::vector<Ref*> objects_;
};

// A retaining pointer for members: holds one reference for as long as it points at the object.
template <typename T> class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* object) : object_(object) { retainObject(); }
    RefPtr(const RefPtr& other) : object_(other.object_) { retainObject(); }
    RefPtr(RefPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ~RefPtr() { releaseObject(); }

    RefPtr& operator=(T* object) {
        if (object != object_) {
            T* old = object_;
            object_ = object;
            retainObject();
            if (old)
                old->release();
        }
        return *this;
    }
    RefPtr& operator=(const RefPtr& other) { return *this = other.object_; }
    RefPtr& operator=(RefPtr&& other) noexcept {
        if (this != &other) {
            releaseObject();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    operator T*() const { return object_; }
    void reset() { *this = nullptr; }

private:
    void retainObject() {
        if (object_)
            object_->retain();
    }
    void releaseObject() {
        if (object_)
            object_->release();
        object_ = nullptr;
    }
    T* object_ = nullptr;
};

// Allocates and initialises a T (via its `init(args...)`), then autoreleases it; null when init fails.
// The engine's and the game's static `create` functions are built on this.
template <typename T, typename... Args> T* makeAutoreleased(Args&&... args) {
    T* object = new T();
    if (object->init(std::forward<Args>(args)...)) {
        object->autorelease();
        return object;
    }
    delete object;
    return nullptr;
}

} // namespace engine
