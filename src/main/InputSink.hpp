#pragma once

#include "engine/scene/EventDispatcher.hpp"

#include <string>

// What a driver of the program (script player, autoplay) can do at the start of a frame.
// Coordinates are design points: origin bottom-left, y up.
class InputSink {
public:
    virtual ~InputSink() = default;
    // Queues one touch event for this frame.
    virtual void touch(engine::EventDispatcher::TouchPhase phase, float x, float y, int id) = 0;
    // The back key pressed and released.
    virtual void backKey() = 0;
    // Renders this frame to <screenshot dir>/<name>.png.
    virtual void screenshot(const std::string& name) = 0;
    // Ends the program after this frame with this status.
    virtual void quit(int status) = 0;
    // The app leaves / regains the foreground.
    virtual void background() {}
    virtual void foreground() {}
    // The host delivers its native resume callback.
    virtual void resumeCallback() {}
    // Writes the running scene's node tree to the trace.
    virtual void dump() {}
    // Answers the parental gate on screen: passes it, or closes it.
    virtual void answerGate(bool /*pass*/) {}
};
