#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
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

// Keeps `object` (when there is one) alive until the end of the frame, whatever happens to its other
// references meanwhile: one reference more, handed to the frame's pool. For objects that may be removed or
// replaced from inside their own callbacks.
void keepUntilFrameEnd(Ref* object);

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

// A retaining pointer for members: holds one reference for as long as it points at the object. It never
// turns into a raw pointer by itself (`get()` does), so a reference it holds cannot be freed by `delete`,
// and a raw pointer becomes a RefPtr (one more reference) only where that is written out.
template <typename T> class RefPtr {
public:
    RefPtr() = default;
    explicit RefPtr(T* object) : object_(object) { retainObject(); }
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
    // Self-assignment is a no-op in operator=(T*).
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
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
    void reset() { *this = nullptr; }

    friend bool operator==(const RefPtr& a, const RefPtr& b) { return a.object_ == b.object_; }
    friend bool operator==(const RefPtr& a, const T* b) { return a.object_ == b; }
    friend bool operator==(const RefPtr& a, std::nullptr_t) { return a.object_ == nullptr; }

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

// The one way a factory hands a new object to the pool: `initialise(*object)` sets up the freshly allocated
// `object`; when it returns false the creator's reference is dropped (the object is freed) and the result is
// null, otherwise the object is autoreleased and returned. An initialiser that returns nothing cannot fail;
// a null `object` (a failed allocation) gives null. Every static `create` of the engine and the game is
// built on this.
template <typename T, typename Initialise> T* makeAutoreleased(T* object, Initialise&& initialise) {
    if (!object)
        return nullptr;
    if constexpr (std::is_void_v<std::invoke_result_t<Initialise&, T&>>) {
        initialise(*object);
    } else if (!initialise(*object)) {
        object->release();
        return nullptr;
    }
    object->autorelease();
    return object;
}

// Allocates a T, initialises it with its `init(args...)` and autoreleases it; null when init fails.
template <typename T, typename... Args> T* makeAutoreleased(Args&&... args) {
    return makeAutoreleased(new T(), [&](T& object) { return object.init(std::forward<Args>(args)...); });
}

} // namespace engine
