#pragma once

#include "engine/base/Ref.hpp"

#include <map>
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

private:
    struct Entry {
        std::vector<RefPtr<Action>> actions;
        bool paused = false;
        unsigned long order = 0;
    };
    std::map<const Node*, Entry> targets_;
    unsigned long nextOrder_ = 0;
};

} // namespace engine
