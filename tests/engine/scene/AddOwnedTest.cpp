/*
 * Checks who owns a child after addOwned, by running a table of parents that accept, refuse or are
 * missing and counting destructions. Each row gets a fresh child made with `new`, and whichever
 * way the call goes the child has to die exactly once.
 */
#include "engine/scene/AddOwned.hpp"

#include "engine/base/Ref.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using engine::Node;

// Made with `new` as the game's popups are; counts its own destruction.
class OwnedProbe : public Node {
public:
    // The counter belongs to the test and has to outlive the probe, whose destructor writes to it.
    explicit OwnedProbe(int* deaths) : deaths_(deaths) {}
    ~OwnedProbe() override { ++*deaths_; }

private:
    int* deaths_;
};

TEST(AddOwned, TheParentAloneOwnsWhatItTookAndWhatNobodyTookIsFreed) {
    struct Case {
        const char* name;
        std::function<void(Node* parent, Node* child)> add;
        bool adopted;
        int tag;
    };
    const Case cases[] = {
        {"adopted", [](Node* parent, Node* child) { engine::addOwned(parent, child, 5); }, true,
         Node::INVALID_TAG},
        {"adopted with a tag", [](Node* parent, Node* child) { engine::addOwned(parent, child, 5, 42); },
         true, 42},
        {"refused by the parent (it is the child)",
         [](Node*, Node* child) { engine::addOwned(child, child, 5); }, false, Node::INVALID_TAG},
        {"no parent", [](Node*, Node* child) { engine::addOwned(nullptr, child, 5); }, false,
         Node::INVALID_TAG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int deaths = 0;
        engine::RefPtr<Node> parent(engine::Node::create());
        auto* child = new OwnedProbe(&deaths);
        c.add(parent.get(), child);
        if (c.adopted) {
            ASSERT_EQ(parent->getChildren().size(), 1u);
            EXPECT_EQ(parent->getChildren()[0], child);
            // The creator's reference is gone and only the parent's is left, so removing the child
            // below destroys it.
            EXPECT_EQ(child->getReferenceCount(), 1u);
            EXPECT_EQ(child->getLocalZOrder(), 5);
            EXPECT_EQ(child->getTag(), c.tag);
            EXPECT_EQ(deaths, 0);
            parent->removeAllChildrenWithCleanup(true);
        } else {
            // A refused child was already freed inside the call, so only the parent may be looked
            // at here.
            EXPECT_TRUE(parent->getChildren().empty());
        }
        EXPECT_EQ(deaths, 1);
    }
    engine::addOwned(engine::Node::create(), nullptr, 0); // no child: nothing to do
    engine::AutoreleasePool::shared().drain();
}

} // namespace
