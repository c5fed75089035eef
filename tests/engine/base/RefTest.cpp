#include "engine/base/Ref.hpp"

#include <gtest/gtest.h>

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
