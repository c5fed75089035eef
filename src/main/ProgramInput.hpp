#pragma once

#include "main/InputSink.hpp"

namespace engine {
class FrameLoop;
}

// The input sink of the running program: queues everything on the frame loop, delivers the host's resume
// callback at once and dumps the running scene to the trace.
class ProgramInput : public InputSink {
public:
    explicit ProgramInput(engine::FrameLoop& loop) : loop_(loop) {}

    void touch(engine::EventDispatcher::TouchPhase phase, float x, float y, int id) override;
    void backKey() override;
    void screenshot(const std::string& name) override;
    void quit(int status) override;
    void background() override;
    void foreground() override;
    void resumeCallback() override;
    void dump() override;
    void answerGate(bool pass) override;

private:
    engine::FrameLoop& loop_;
};

// Traces `dump` with the running scene's node tree (null when no scene runs).
void traceSceneDump();
