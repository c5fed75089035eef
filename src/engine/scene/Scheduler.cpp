/*
 * Keeps per-frame callbacks and interval timers in two lists of shared entries and works through
 * them on each update() call. A frame first drains the functions queued from other threads, then
 * runs the update callbacks, then the timers. Unscheduling merely marks an entry as removed;
 * marked entries are erased when update() ends, so callbacks can change the schedule while it is
 * being walked. Apart from the function queue, which has its own mutex, nothing here is locked, so
 * the other calls belong on the thread that calls update().
 */
#include "engine/scene/Scheduler.hpp"

#include "engine/base/Log.hpp"

#include <algorithm>
#include <mutex>

namespace engine {

namespace {

// Timer sums are compared with this much slack, so 6 frames of 1/60 s reliably make 0.1 s.
constexpr double TIME_EPSILON = 1e-6;

struct UpdateEntry {
    const void* target = nullptr;
    int priority = 0;
    unsigned long order = 0;
    Scheduler::Callback callback;
    bool paused = false;
    bool removed = false;
};

// `elapsed` counts towards `delay` while `delayPending` is set, and towards the next `interval`
// afterwards.
struct TimerEntry {
    const void* target = nullptr;
    std::string key;
    Scheduler::Callback callback;
    double interval = 0;
    unsigned int repeat = 0;
    double delay = 0;
    double elapsed = 0;
    unsigned int timesExecuted = 0;
    bool delayPending = false;
    bool paused = false;
    bool removed = false;
};

} // namespace

struct Scheduler::Impl {
    // Kept sorted by (priority, order of scheduling).
    std::vector<std::shared_ptr<UpdateEntry>> updates;
    // In order of scheduling.
    std::vector<std::shared_ptr<TimerEntry>> timers;
    unsigned long nextOrder = 0;

    std::mutex queueMutex;
    std::vector<std::function<void()>> queue;

    void purge() {
        std::erase_if(updates, [](const auto& e) { return e->removed; });
        std::erase_if(timers, [](const auto& e) { return e->removed; });
    }

    // Targets in the order they first got an entry (deterministic; never ordered by address).
    std::vector<const void*> targets() const {
        // Update targets come first, in priority order, then targets that have only timers. The
        // linear search keeps the first occurrence of each.
        std::vector<const void*> result;
        auto add = [&](const void* target) {
            if (std::find(result.begin(), result.end(), target) == result.end())
                result.push_back(target);
        };
        for (const auto& e : updates)
            if (!e->removed)
                add(e->target);
        for (const auto& e : timers)
            if (!e->removed)
                add(e->target);
        return result;
    }

    void setPaused(const void* target, bool paused) {
        for (auto& e : updates)
            if (e->target == target)
                e->paused = paused;
        for (auto& e : timers)
            if (e->target == target)
                e->paused = paused;
    }

    // Runs one timer for a frame of `dt` seconds: fires once per interval passed (catching up after a long
    // frame), the first time after its delay; false once it has fired its last time.
    static bool runTimer(TimerEntry& timer, double dt) {
        timer.elapsed += dt;
        // `timesExecuted` is raised before each callback, so with `repeat` 0 the first call makes
        // it 1 > 0 and the timer is finished.
        auto finished = [&] { return timer.repeat != REPEAT_FOREVER && timer.timesExecuted > timer.repeat; };
        if (timer.delayPending) {
            if (timer.elapsed + TIME_EPSILON < timer.delay)
                return true;
            timer.delayPending = false;
            // Time beyond the delay counts towards the interval: with delay 0.5, interval 0.1 and
            // 0.72 s elapsed, the callback gets 0.5 here and then 0.1 twice below, leaving 0.02.
            timer.elapsed -= timer.delay;
            ++timer.timesExecuted;
            timer.callback(static_cast<float>(timer.delay));
            if (timer.removed || finished())
                return false;
            if (timer.interval <= 0) {
                timer.elapsed = 0;
                return true;
            }
        }
        // Without an interval the callback gets the whole time gathered since its last call, once
        // per frame.
        if (timer.interval <= 0) {
            float frame = static_cast<float>(timer.elapsed);
            timer.elapsed = 0;
            ++timer.timesExecuted;
            timer.callback(frame);
            return !timer.removed && !finished();
        }
        while (timer.elapsed + TIME_EPSILON >= timer.interval) {
            timer.elapsed -= timer.interval;
            ++timer.timesExecuted;
            timer.callback(static_cast<float>(timer.interval));
            // The callback can remove or pause its own timer, so both are checked after each call;
            // a pause stops the catching up and keeps the remaining time in `elapsed`.
            if (timer.removed || finished() || timer.paused)
                return !timer.removed && !finished();
        }
        return true;
    }
};

Scheduler::Scheduler() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
Scheduler::~Scheduler() = default;

void Scheduler::scheduleUpdate(const void* target, int priority, bool paused, Callback callback) {
    if (!target || !callback) {
        log("Scheduler::scheduleUpdate: no target or callback");
        return;
    }
    // Leaves a target with at most one live update entry, so scheduling again also moves it to its
    // new priority.
    unscheduleUpdate(target);
    auto entry = std::make_shared<UpdateEntry>();
    entry->target = target;
    entry->priority = priority;
    entry->order = impl_->nextOrder++;
    entry->callback = std::move(callback);
    entry->paused = paused;
    auto& updates = impl_->updates;
    // upper_bound finds the place after the entries of equal priority, so these run in scheduling
    // order: adding 0 to priorities -1, 0, 5 inserts before the 5.
    auto at = std::upper_bound(updates.begin(), updates.end(), priority,
                               [](int p, const auto& e) { return p < e->priority; });
    updates.insert(at, std::move(entry));
}

void Scheduler::unscheduleUpdate(const void* target) {
    for (auto& e : impl_->updates)
        if (e->target == target)
            e->removed = true;
}

void Scheduler::schedule(Callback callback, const void* target, float interval, unsigned int repeat,
                         float delay, bool paused, const std::string& key) {
    if (!target || !callback) {
        log("Scheduler::schedule: no target or callback for %s", key.c_str());
        return;
    }
    // The same key replaces the old timer (also from inside its own callback).
    unschedule(key, target);
    auto timer = std::make_shared<TimerEntry>();
    timer->target = target;
    timer->key = key;
    timer->callback = std::move(callback);
    // Negative values count as 0: the timer then fires each frame, or starts without a delay.
    timer->interval = std::max(0.0f, interval);
    timer->repeat = repeat;
    timer->delay = std::max(0.0f, delay);
    timer->delayPending = delay > 0;
    timer->paused = paused;
    impl_->timers.push_back(std::move(timer));
}

void Scheduler::unschedule(const std::string& key, const void* target) {
    for (auto& e : impl_->timers)
        if (e->target == target && e->key == key)
            e->removed = true;
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    for (const auto& e : impl_->timers)
        if (!e->removed && e->target == target && e->key == key)
            return true;
    return false;
}

void Scheduler::unscheduleAllForTarget(const void* target) {
    unscheduleUpdate(target);
    for (auto& e : impl_->timers)
        if (e->target == target)
            e->removed = true;
}

void Scheduler::pauseTarget(const void* target) {
    impl_->setPaused(target, true);
}

void Scheduler::resumeTarget(const void* target) {
    impl_->setPaused(target, false);
}

// The first live entry answers for the target, the update entry before timers; a target without
// entries counts as running.
bool Scheduler::isTargetPaused(const void* target) const {
    for (const auto& e : impl_->updates)
        if (!e->removed && e->target == target)
            return e->paused;
    for (const auto& e : impl_->timers)
        if (!e->removed && e->target == target)
            return e->paused;
    return false;
}

std::vector<const void*> Scheduler::pauseAllTargets() {
    // Only targets that were running are returned, so resumeTargets() leaves earlier pauses alone.
    std::vector<const void*> paused;
    for (const void* target : impl_->targets()) {
        if (!isTargetPaused(target)) {
            pauseTarget(target);
            paused.push_back(target);
        }
    }
    return paused;
}

void Scheduler::resumeTargets(const std::vector<const void*>& targets) {
    for (const void* target : targets)
        resumeTarget(target);
}

void Scheduler::resumeAllTargets() {
    for (const void* target : impl_->targets())
        resumeTarget(target);
}

void Scheduler::update(float dt) {
    std::vector<std::function<void()>> functions;
    {
        std::lock_guard<std::mutex> lock(impl_->queueMutex);
        functions.swap(impl_->queue);
    }
    // Run after the lock is released: a function may call performFunctionInMainThread() itself,
    // which would otherwise lock the same mutex twice. What it adds waits for the next frame.
    for (auto& function : functions)
        if (function)
            function();

    dt *= timeScale_;
    // Snapshots: callbacks may (un)schedule anything; removed entries are skipped, new ones wait a frame.
    auto updates = impl_->updates;
    for (auto& entry : updates)
        if (!entry->removed && !entry->paused)
            entry->callback(dt);

    // Copied after the update callbacks have run, so a timer scheduled by one of them already gets
    // this frame's dt, while one scheduled by a timer callback waits for the next.
    auto timers = impl_->timers;
    for (auto& timer : timers) {
        if (timer->removed || timer->paused)
            continue;
        // The entry is held by the snapshot: its callback may unschedule (or replace) it safely.
        if (!Impl::runTimer(*timer, dt))
            timer->removed = true;
    }
    impl_->purge();
}

void Scheduler::performFunctionInMainThread(std::function<void()> function) {
    std::lock_guard<std::mutex> lock(impl_->queueMutex);
    impl_->queue.push_back(std::move(function));
}

} // namespace engine
