#include "engine/platform/web/BrowserLoop.hpp"

#include "engine/platform/FrameLoop.hpp"
#include "engine/platform/web/BrowserConsoleTrace.hpp"
#include "engine/platform/web/BrowserStorage.hpp"
#include "engine/runtime/Director.hpp"

#include <emscripten/emscripten.h>

EM_JS(void, habit_first_frame_drawn, (), {
    Module.habitFirstFrameMs = performance.now();
    console.log("habitgame: first frame drawn after " + Math.round(Module.habitFirstFrameMs) + " ms");
    if (Module.onHabitFirstFrame)
        Module.onHabitFirstFrame();
});

// The frame's own work against the frame budget, for the page and the benchmarks (Module.habitFrameStats:
// frames, frames over the budget, the longest in milliseconds, and the first slow ones as [game time, ms]).
EM_JS(void, habit_frame_done, (double ms, double budget, double gameTime), {
    var stats =
        Module.habitFrameStats || (Module.habitFrameStats = {frames : 0, over : 0, worstMs : 0, slow : []});
    stats.frames++;
    if (ms > budget) {
        stats.over++;
        if (stats.slow.length < 32)
            stats.slow.push([ Math.round(gameTime * 1000) / 1000, Math.round(ms * 10) / 10 ]);
    }
    if (ms > stats.worstMs)
        stats.worstMs = ms;
});

// The page sets Module.habitRestArrived once the game's remaining files are in the file system.
EM_JS(int, habit_rest_arrived, (), { return Module.habitRestArrived ? 1 : 0; });

EM_JS(void, habit_notify_waiting, (int waiting), {
    console.log(waiting ? "habitgame: waiting for the game's files" : "habitgame: the game's files are in");
    if (Module.onHabitWaiting)
        Module.onHabitWaiting(waiting);
});

EM_JS(void, habit_notify_exit, (int status), {
    if (Module.onHabitExit)
        Module.onHabitExit(status);
});

namespace engine {

namespace {

// The splash needs only the files of the page's first package; it lasts 4 s, so the rest (menus, the game)
// must be in before that. Should it not be, the game holds the splash from this point (the Director
// paused: nothing moves on, the frames still draw) and the page shows its loading bar until it arrives.
constexpr double kRestNeededAt = 3.5;

struct BrowserRun {
    FrameLoop* loop = nullptr;
    std::function<void(int)> onEnd;
    bool firstFrameReported = false;
    bool restArrived = false;
    bool holding = false;
};

void holdForRest(BrowserRun& run) {
    if (run.restArrived)
        return;
    run.restArrived = habit_rest_arrived() != 0;
    if (run.restArrived) {
        if (run.holding) {
            run.holding = false;
            Director::shared().resume();
            habit_notify_waiting(0);
        }
    } else if (!run.holding && run.loop->time() >= kRestNeededAt && !Director::shared().isPaused()) {
        run.holding = true;
        Director::shared().pause();
        habit_notify_waiting(1);
    }
}

void oneFrame(void* data) {
    auto* run = static_cast<BrowserRun*>(data);
    holdForRest(*run);
    const double started = emscripten_get_now();
    run->loop->stepFrame();
    habit_frame_done(emscripten_get_now() - started, 1000.0 / 60.0, run->loop->time());
    flushConsoleTrace();
    if (!run->firstFrameReported && run->loop->frameCount() > 0) {
        run->firstFrameReported = true;
        habit_first_frame_drawn();
    }
    // What the frame wrote (settings, pictures) goes to the browser's storage.
    BrowserStorage::persistPending();
    if (run->loop->finished()) {
        emscripten_cancel_main_loop();
        const int status = run->loop->exitStatus();
        if (run->onEnd)
            run->onEnd(status);
        habit_notify_exit(status);
        delete run;
    }
}

} // namespace

// The page's back button (popstate): the back key, pressed and released, at the next frame.
extern "C" EMSCRIPTEN_KEEPALIVE void habit_back_key() {
    if (FrameLoop* loop = FrameLoop::current())
        loop->queueBackKey();
}

void runInBrowser(FrameLoop& loop, std::function<void(int status)> onEnd) {
    auto* run = new BrowserRun{&loop, std::move(onEnd)};
    // 0 frames per second: the browser's animation frames pace the loop; no simulated infinite loop, so the
    // caller returns and keeps its heap objects.
    emscripten_set_main_loop_arg(oneFrame, run, 0, 0);
}

} // namespace engine
