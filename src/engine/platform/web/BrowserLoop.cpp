#include "engine/platform/web/BrowserLoop.hpp"

#include "engine/platform/FrameLoop.hpp"
#include "engine/platform/web/BrowserStorage.hpp"

#include <emscripten/emscripten.h>

EM_JS(void, habit_first_frame_drawn, (), {
    Module.habitFirstFrameMs = performance.now();
    console.log("habitgame: first frame drawn after " + Math.round(Module.habitFirstFrameMs) + " ms");
});

EM_JS(void, habit_notify_exit, (int status), {
    if (Module.onHabitExit)
        Module.onHabitExit(status);
});

namespace engine {

namespace {

struct BrowserRun {
    FrameLoop* loop = nullptr;
    std::function<void(int)> onEnd;
    bool firstFrameReported = false;
};

void oneFrame(void* data) {
    auto* run = static_cast<BrowserRun*>(data);
    run->loop->stepFrame();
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
