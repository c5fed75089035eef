#pragma once

namespace engine {

// Puts every process-wide object of the engine back as a launch finds it, without a trace line of its own:
// HTTP requests in flight dropped (their handlers never run) and the default limits; no running scene,
// nothing scheduled, no action or listener, the autorelease pool drained; the sprite-frame, animation,
// texture and font caches empty; the silent audio backend with ids from 0 and no sound hold; the settings
// store empty in memory (its file is left alone); no exit request or exit handler. What a run configures
// before it starts stays: the asset root and writable directory, the view, the clock, the trace's file and
// listeners. The program's end calls it (through the game's own reset), and so does every test fixture.
void resetEngineState();

} // namespace engine
