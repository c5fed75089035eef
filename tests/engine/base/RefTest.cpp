#include "engine/base/Ref.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

namespace {

// Counts its own destruction; may autorelease another object while it dies.
class Probe : public engine::Ref {
public:
    explicit Probe(int* deaths, Probe* toAutorelease = nullptr) : deaths_(deaths), next_(toAutorelease) {}
    ~Probe() override {
        ++*deaths_;
        if (next_)
            next_->autorelease();
    }

private:
    int* deaths_;
    Probe* next_;
};

// A kind with the usual two-step creation: a constructor, then an `init` that may refuse its arguments.
// Its deaths are counted where `deaths` points when it is made.
class Initialised : public Probe {
public:
    static inline int* deaths = nullptr;
    Initialised() : Probe(deaths) {}
    bool init(int value) { return value >= 0; }
};

Probe* makeAutoreleasedInitialised(int* deaths, int value) {
    Initialised::deaths = deaths;
    return engine::makeAutoreleased<Initialised>(value);
}

template <typename P>
concept Deletable = requires(P pointer) {
    delete pointer;
};

// A RefPtr never turns into a raw pointer or back by itself: `delete` of one does not compile, and a raw
// pointer gains a reference only where a RefPtr is constructed from it.
static_assert(!std::is_convertible_v<engine::RefPtr<Probe>, Probe*>);
static_assert(!std::is_convertible_v<Probe*, engine::RefPtr<Probe>>);
static_assert(std::is_constructible_v<engine::RefPtr<Probe>, Probe*>);
static_assert(!Deletable<engine::RefPtr<Probe>>);
static_assert(Deletable<Probe*>);

TEST(Ref, MakeAutoreleasedHandsOverOnlyWhatInitialised) {
    struct Case {
        const char* name;
        std::function<Probe*(int* deaths)> make;
        bool made;
        int freedAtOnce; // objects freed by the call itself
    };
    const Case cases[] = {
        {"init that succeeds", [](int* d) { return makeAutoreleasedInitialised(d, 3); }, true, 0},
        {"init that fails", [](int* d) { return makeAutoreleasedInitialised(d, -1); }, false, 1},
        {"initialiser that succeeds",
         [](int* d) { return engine::makeAutoreleased(new Probe(d), [](Probe&) { return true; }); }, true, 0},
        {"initialiser that fails",
         [](int* d) { return engine::makeAutoreleased(new Probe(d), [](Probe&) { return false; }); }, false,
         1},
        {"initialiser without a result",
         [](int* d) { return engine::makeAutoreleased(new Probe(d), [](Probe&) {}); }, true, 0},
        {"no object",
         [](int*) { return engine::makeAutoreleased(static_cast<Probe*>(nullptr), [](Probe&) {}); }, false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int deaths = 0;
        Probe* made = c.make(&deaths);
        if (c.made) {
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->getReferenceCount(), 1u);
            EXPECT_TRUE(engine::AutoreleasePool::shared().contains(made));
            engine::AutoreleasePool::shared().drain();
            EXPECT_EQ(deaths, 1);
        } else {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(deaths, c.freedAtOnce);
            EXPECT_EQ(engine::AutoreleasePool::shared().size(), 0u);
        }
    }
}

TEST(Ref, ReleaseFreesAtZeroAndRetainKeepsAlive) {
    int deaths = 0;
    auto* probe = new Probe(&deaths);
    probe->retain();
    EXPECT_EQ(probe->getReferenceCount(), 2u);
    probe->release();
    EXPECT_EQ(deaths, 0);
    probe->release();
    EXPECT_EQ(deaths, 1);
}

TEST(Ref, DrainReleasesOnceAndRetainedObjectsSurvive) {
    int deaths = 0;
    auto* kept = new Probe(&deaths);
    auto* dropped = new Probe(&deaths);
    kept->autorelease();
    kept->retain();
    dropped->autorelease();
    EXPECT_TRUE(engine::AutoreleasePool::shared().contains(kept));
    engine::AutoreleasePool::shared().drain();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    EXPECT_FALSE(engine::AutoreleasePool::shared().contains(kept));
    kept->release();
    EXPECT_EQ(deaths, 2);
}

TEST(Ref, ObjectsAutoreleasedDuringADrainWaitForTheNextOne) {
    int deaths = 0;
    auto* late = new Probe(&deaths);
    auto* first = new Probe(&deaths, late);
    first->autorelease();
    engine::AutoreleasePool::shared().drain();
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(engine::AutoreleasePool::shared().contains(late));
    engine::AutoreleasePool::shared().drain();
    EXPECT_EQ(deaths, 2);
}

TEST(RefPtr, HoldsOneReferenceAndReleasesOnReassign) {
    int deaths = 0;
    auto* a = new Probe(&deaths);
    {
        engine::RefPtr<Probe> ptr(a);
        a->release(); // the creator's reference; the pointer keeps it alive
        EXPECT_EQ(deaths, 0);
        ptr = ptr.get(); // self-assignment keeps it
        EXPECT_EQ(a->getReferenceCount(), 1u);
        ptr = new Probe(&deaths);
        EXPECT_EQ(deaths, 1);
        ptr->release(); // the second object's creator reference
    }
    EXPECT_EQ(deaths, 2);
}

} // namespace
