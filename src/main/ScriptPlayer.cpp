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

void ScriptPlayer::runFollowUps(double time, InputSink& input) {
    for (Chain& chain : chains_) {
        while (!chain.steps.empty()) {
            const FollowUp& step = chain.steps.front();
            if (frame_ < chain.lastFrame + step.frameGap || step.time > time + kTimeEpsilon)
                break;
            input.touch(step.phase, step.x, step.y, 0);
            chain.lastFrame = frame_;
            chain.steps.pop_front();
        }
    }
    chains_.erase(
        std::remove_if(chains_.begin(), chains_.end(), [](const Chain& c) { return c.steps.empty(); }),
        chains_.end());
}

void ScriptPlayer::run(const ScriptCommand& command, double time, InputSink& input) {
    engine::trace(engine::TraceEvent("input").str("cmd", command.text));
    constexpr double anyTime = -std::numeric_limits<double>::infinity();
    switch (command.kind) {
    case ScriptCommand::Kind::TOUCH:
        input.touch(command.phase, command.x, command.y, command.id);
        break;
    case ScriptCommand::Kind::TAP:
        input.touch(Phase::BEGAN, command.x, command.y, 0);
        chains_.push_back({{{Phase::ENDED, command.x, command.y, anyTime, 1}}, frame_});
        break;
    case ScriptCommand::Kind::DRAG: {
        input.touch(Phase::BEGAN, command.x, command.y, 0);
        Chain chain{{}, frame_};
        // Without STEPS one move a frame over the duration; with STEPS evenly spaced in time.
        bool perFrame = command.steps == 0;
        int steps = perFrame ? std::max(1, static_cast<int>(std::lround(command.seconds * kFramesPerSecond)))
                             : command.steps;
        for (int i = 1; i <= steps; ++i) {
            float f = static_cast<float>(i) / static_cast<float>(steps);
            float x = command.x + (command.x2 - command.x) * f;
            float y = command.y + (command.y2 - command.y) * f;
            double due = perFrame ? anyTime : time + command.seconds * i / steps;
            chain.steps.push_back({Phase::MOVED, x, y, due, perFrame ? 1 : 0});
        }
        chain.steps.push_back({Phase::ENDED, command.x2, command.y2, anyTime, 1});
        chains_.push_back(std::move(chain));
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
    case ScriptCommand::Kind::QUIT:
        input.quit(0);
        break;
    }
}
