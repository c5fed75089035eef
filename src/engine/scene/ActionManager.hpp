#pragma once

#include "engine/base/Ref.hpp"

#include <memory>
#include <vector>

namespace engine {

class Action;
class Node;

// Runs every node's actions once per frame, in the order they were added; targets can be paused one by one.
// Actions are retained while they run; the target is not retained (a node stops its actions on clean-up).
class ActionManager {
public:
    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(Node* target);
    void removeActionByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    int getNumberOfRunningActionsInTarget(const Node* target) const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;
    // Advances every action of every unpaused target by dt.
    void update(float dt);

    std::size_t targetCount() const { return entries_.size(); }

private:
    struct Slot {
        RefPtr<Action> action;
        // The update in which it was added: an action added during an update waits for the next one.
        unsigned long generation = 0;
    };
    struct Entry {
        const Node* target = nullptr;
        std::vector<Slot> slots;
        bool paused = false;
    };
    Entry* find(const Node* target) const;
    void compact();

    // Targets in the order they got their first action, so every run steps them in the same order.
    std::vector<std::unique_ptr<Entry>> entries_;
    unsigned long generation_ = 0;
    bool updating_ = false;
};

} // namespace engine
