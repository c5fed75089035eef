#pragma once

#include "main/InputSink.hpp"
#include "main/Script.hpp"

#include <deque>
#include <vector>

// Plays a parsed script into an input sink, one frame at a time. A command runs at the start of the first
// frame whose time is at or after its own and is traced as `input`; a tap's release and a drag's moves and
// release follow in later frames.
class ScriptPlayer {
public:
    explicit ScriptPlayer(std::vector<ScriptCommand> commands);

    // Called once at the start of every frame with that frame's time.
    void beforeFrame(double time, InputSink& input);
    // True once every command and every follow-up has run.
    bool finished() const;

private:
    // A touch that follows a tap or a drag: due no earlier than `time`, and at least `frameGap` frames after
    // the step before it in its chain.
    struct FollowUp {
        engine::EventDispatcher::TouchPhase phase;
        float x, y;
        double time;
        int frameGap;
    };
    struct Chain {
        std::deque<FollowUp> steps;
        long lastFrame;
    };

    void run(const ScriptCommand& command, double time, InputSink& input);
    void runFollowUps(double time, InputSink& input);

    std::vector<ScriptCommand> commands_;
    std::size_t next_ = 0;
    std::vector<Chain> chains_;
    long frame_ = -1;
};
