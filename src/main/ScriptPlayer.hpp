#pragma once

#include "main/InputSink.hpp"
#include "main/Script.hpp"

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
    // The touches that follow a tap or a drag, made as they fall due (a drag's moves are never queued up
    // front): `moves` moves from the start point to the end point, then the release at the end point one
    // frame after the last of them. A move is due one frame after the touch before it (`perFrame`) or, spaced
    // over `seconds` from `start`, at its own time.
    struct Chain {
        float x, y, x2, y2;
        double start, seconds;
        long moves; // 0 for a tap: only the release
        bool perFrame;
        long given;     // moves made so far
        long lastFrame; // the frame of the chain's latest touch
    };

    // Makes the chain's touches that are due in this frame; true once its release is made.
    bool runChain(Chain& chain, double time, InputSink& input);
    void run(const ScriptCommand& command, double time, InputSink& input);
    void runFollowUps(double time, InputSink& input);

    std::vector<ScriptCommand> commands_;
    std::size_t next_ = 0;
    std::vector<Chain> chains_;
    long frame_ = -1;
};
