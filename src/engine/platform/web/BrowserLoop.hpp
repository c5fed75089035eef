#pragma once

#include <functional>

namespace engine {

class FrameLoop;

// Runs a launched frame loop in the browser's model: one frame per animation frame
// (emscripten_set_main_loop, i.e. requestAnimationFrame), never a blocking loop, so the page stays
// responsive and the browser's own events (input, fetch callbacks, audio) run between frames. Returns at
// once; the loop and `onEnd` must outlive the page's frames. When the loop finishes (the game ended itself),
// the frames stop, `onEnd` runs with the exit status and the page hears of it (Module.onHabitExit).
// The page also learns the time of the first frame that drew (Module.habitFirstFrameMs, milliseconds since
// navigation start) for the start-up figure, and Module.onHabitFirstFrame runs (the page then fetches the
// rest of the game's files). Until the page reports them in (Module.habitRestArrived), the game may not
// move past its splash: it holds there, telling the page (Module.onHabitWaiting(1), then (0)).
// The page calls Module._habit_back_key() for the browser's back button: the back key of the running loop.
void runInBrowser(FrameLoop& loop, std::function<void(int status)> onEnd);

} // namespace engine
