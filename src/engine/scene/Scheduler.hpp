#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Per-frame updates and timers, keyed by target. Targets are paused and resumed as a whole; pausing every
// target (the game's pause box) freezes all updates, timers and actions (the action manager is a target too)
// while input still arrives. Callbacks run in the order they were scheduled, so runs are deterministic.
class Scheduler {
public:
    Scheduler();
    ~Scheduler();
    using Callback = std::function<void(float)>;
    static constexpr unsigned int REPEAT_FOREVER = 0xfffffffe;

    // `callback` every frame, for `target`; lower priority runs first.
    void scheduleUpdate(const void* target, int priority, bool paused, Callback callback);
    void unscheduleUpdate(const void* target);
    // A timer: every `interval` s (0: each frame), repeat + 1 times, first after `delay`. Same key replaces.
    void schedule(Callback callback, const void* target, float interval, unsigned int repeat, float delay,
                  bool paused, const std::string& key);
    void unschedule(const std::string& key, const void* target);
    bool isScheduled(const std::string& key, const void* target) const;
    void unscheduleAllForTarget(const void* target);
    void pauseTarget(const void* target);
    void resumeTarget(const void* target);
    bool isTargetPaused(const void* target) const;
    // Pauses every target (updates, timers and the actions) and returns them.
    std::vector<const void*> pauseAllTargets();
    void resumeTargets(const std::vector<const void*>& targets);
    // Resumes every target, whatever paused it.
    void resumeAllTargets();

    // Time scale (1 = real time).
    void setTimeScale(float scale) { timeScale_ = scale; }
    float getTimeScale() const { return timeScale_; }
    // One frame: the action manager's step, then updates by priority, then timers.
    void update(float dt);

    // Runs `function` on the main thread at the start of the next frame (thread-safe).
    void performFunctionInMainThread(std::function<void()> function);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    float timeScale_ = 1;
};

} // namespace engine
