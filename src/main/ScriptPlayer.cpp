/*
 * Replays parsed commands as input calls, driven by one beforeFrame call a frame. Commands wait in
 * time order behind an index; a tap or drag presses at once and leaves a chain that makes its
 * remaining touches in later frames. The frame counter keeps touches apart, while the frame time
 * decides when commands and evenly spaced moves are due.
 */
#include "main/ScriptPlayer.hpp"

#include "engine/base/Trace.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Phase = engine::EventDispatcher::TouchPhase;
// Frame times are n / 60; a command written for exactly that time runs in that frame.
constexpr double kTimeEpsilon = 1e-9;
constexpr double kFramesPerSecond = 60;

} // namespace

ScriptPlayer::ScriptPlayer(std::vector<ScriptCommand> commands) : commands_(std::move(commands)) {}

bool ScriptPlayer::finished() const {
    return next_ >= commands_.size() && chains_.empty();
}

void ScriptPlayer::beforeFrame(double time, InputSink& input) {
    ++frame_;
    // Follow-ups of earlier commands first: a release belongs before anything new of this frame.
    runFollowUps(time, input);
    while (next_ < commands_.size() && commands_[next_].time <= time + kTimeEpsilon)
        run(commands_[next_++], time, input);
}

// Chains still running are shifted to the front in their old order, and the finished ones are cut
// off by the resize.
void ScriptPlayer::runFollowUps(double time, InputSink& input) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < chains_.size(); ++i) {
        if (!runChain(chains_[i], time, input))
            chains_[kept++] = chains_[i];
    }
    chains_.resize(kept);
}

bool ScriptPlayer::runChain(Chain& chain, double time, InputSink& input) {
    while (chain.given < chain.moves) {
        const long i = chain.given + 1;
        const int frameGap = chain.perFrame ? 1 : 0;
        // A per-frame move has no time of its own, so minus infinity leaves the frame gap as the
        // sole condition. Otherwise moves are spread evenly: start 10, 2 seconds and 4 moves fall
        // due at 10.5, 11, 11.5 and 12.
        const double due = chain.perFrame ? -std::numeric_limits<double>::infinity()
                                          : chain.start + chain.seconds * static_cast<double>(i) /
                                                              static_cast<double>(chain.moves);
        // With a gap of 0 several spaced moves can fall in one frame, so a slow frame catches up
        // within this loop.
        if (frame_ < chain.lastFrame + frameGap || due > time + kTimeEpsilon)
            return false;
        const float f = static_cast<float>(i) / static_cast<float>(chain.moves);
        input.touch(Phase::MOVED, chain.x + (chain.x2 - chain.x) * f, chain.y + (chain.y2 - chain.y) * f, 0);
        chain.lastFrame = frame_;
        chain.given = i;
    }
    // Keeps the release out of the frame of the last touch, which for a tap is the press itself.
    if (frame_ < chain.lastFrame + 1)
        return false;
    input.touch(Phase::ENDED, chain.x2, chain.y2, 0);
    return true;
}

void ScriptPlayer::run(const ScriptCommand& command, double time, InputSink& input) {
    engine::trace(engine::TraceEvent("input").str("cmd", command.text));
    switch (command.kind) {
    case ScriptCommand::Kind::TOUCH:
        input.touch(command.phase, command.x, command.y, command.id);
        break;
    case ScriptCommand::Kind::TAP:
        input.touch(Phase::BEGAN, command.x, command.y, 0);
        // Zero moves and equal end points: the chain goes straight to its release in the next
        // frame.
        chains_.push_back({command.x, command.y, command.x, command.y, time, 0, 0, true, 0, frame_});
        break;
    case ScriptCommand::Kind::DRAG: {
        input.touch(Phase::BEGAN, command.x, command.y, 0);
        // Without STEPS one move a frame over the duration; with STEPS evenly spaced in time.
        const bool perFrame = command.steps == 0;
        // A drag of 0.5 seconds makes 30 moves; one of 0 seconds still makes a single move, to the
        // end point.
        const long moves =
            perFrame ? std::max(1L, std::lround(command.seconds * kFramesPerSecond)) : command.steps;
        // Spacing counts from the time of this frame, not from the time written in the script.
        chains_.push_back({command.x, command.y, command.x2, command.y2, time, command.seconds, moves,
                           perFrame, 0, frame_});
        break;
    }
    case ScriptCommand::Kind::BACK_KEY:
        input.backKey();
        break;
    case ScriptCommand::Kind::BACKGROUND:
        input.background();
        break;
    case ScriptCommand::Kind::FOREGROUND:
        input.foreground();
        break;
    case ScriptCommand::Kind::RESUME_CALLBACK:
        input.resumeCallback();
        break;
    case ScriptCommand::Kind::DUMP:
        input.dump();
        break;
    case ScriptCommand::Kind::SCREENSHOT:
        input.screenshot(command.name);
        break;
    case ScriptCommand::Kind::GATE:
        input.answerGate(command.pass);
        break;
    case ScriptCommand::Kind::QUIT:
        input.quit(0);
        break;
    }
}
