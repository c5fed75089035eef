#include "engine/scene/ActionManager.hpp"

#include "engine/scene/Action.hpp"

#include <algorithm>

namespace engine {

ActionManager::Entry* ActionManager::find(const Node* target) const {
    for (const auto& entry : entries_) {
        if (entry->target == target)
            return entry.get();
    }
    return nullptr;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target)
        return;
    Entry* entry = find(target);
    if (!entry) {
        entries_.push_back(std::make_unique<Entry>());
        entry = entries_.back().get();
        entry->target = target;
        entry->paused = paused;
    }
    // Retain before starting: starting may hand the action's last outside reference away.
    RefPtr<Action> keep(action);
    entry->slots.push_back({keep, updating_ ? generation_ : 0});
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action) {
    if (!action)
        return;
    for (auto& entry : entries_) {
        for (auto& slot : entry->slots) {
            if (slot.action.get() == action) {
                RefPtr<Action> keep = slot.action;
                slot.action = nullptr;
                keep->stop();
                compact();
                return;
            }
        }
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Entry* entry = find(target);
    if (!entry)
        return;
    std::vector<RefPtr<Action>> stopped;
    for (auto& slot : entry->slots) {
        if (slot.action)
            stopped.push_back(std::move(slot.action));
        slot.action = nullptr;
    }
    for (auto& action : stopped)
        action->stop();
    compact();
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    Entry* entry = find(target);
    if (!entry)
        return;
    for (auto& slot : entry->slots) {
        if (slot.action && slot.action->getTag() == tag) {
            RefPtr<Action> keep = slot.action;
            slot.action = nullptr;
            keep->stop();
            break;
        }
    }
    compact();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    Entry* entry = find(target);
    if (!entry)
        return nullptr;
    for (const auto& slot : entry->slots) {
        if (slot.action && slot.action->getTag() == tag)
            return slot.action.get();
    }
    return nullptr;
}

int ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Entry* entry = find(target);
    if (!entry)
        return 0;
    return static_cast<int>(std::count_if(entry->slots.begin(), entry->slots.end(),
                                          [](const Slot& slot) { return slot.action != nullptr; }));
}

void ActionManager::pauseTarget(Node* target) {
    if (Entry* entry = find(target))
        entry->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Entry* entry = find(target))
        entry->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
    Entry* entry = find(target);
    return entry && entry->paused;
}

void ActionManager::update(float dt) {
    updating_ = true;
    ++generation_;
    // Entries and slots may be added while actions run (callbacks start new actions); the new ones are
    // skipped by their generation, and indices stay valid because nothing is erased until the end.
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        Entry* entry = entries_[e].get();
        for (std::size_t s = 0; s < entry->slots.size(); ++s) {
            if (entry->paused)
                break;
            Slot& slot = entry->slots[s];
            if (!slot.action || slot.generation == generation_)
                continue;
            RefPtr<Action> action = slot.action;
            action->step(dt);
            // The step may have removed the action (or every action of the target); only a done action that
            // is still in its slot is stopped and dropped here.
            Slot& after = entry->slots[s];
            if (after.action.get() == action.get() && action->isDone()) {
                after.action = nullptr;
                action->stop();
            }
        }
    }
    updating_ = false;
    compact();
}

void ActionManager::compact() {
    if (updating_)
        return;
    for (auto& entry : entries_) {
        auto& slots = entry->slots;
        slots.erase(std::remove_if(slots.begin(), slots.end(), [](const Slot& slot) { return !slot.action; }),
                    slots.end());
    }
    // An entry goes with its last action, so a node later built at the same address starts afresh.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const std::unique_ptr<Entry>& entry) { return entry->slots.empty(); }),
                   entries_.end());
}

} // namespace engine
