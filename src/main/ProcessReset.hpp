#pragma once

// Puts the whole process back as a launch finds it: first the engine (engine::resetEngineState), then the
// game's own process-wide objects, which are never destroyed, only set back: Util with every member at its
// initial value, CommonRPC with no queued picture and no result callback, AppConfig at its defaults, no
// installed host (the next use gets a desktop host with its default answers) and no resume callback.
// The program calls it at its end; the test fixtures call it before and after every test.
void resetProcessState();
