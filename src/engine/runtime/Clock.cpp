#include "engine/runtime/Clock.hpp"

#include "engine/runtime/Director.hpp"

#include <chrono>

namespace engine {

namespace {
// 2026-01-01 00:00:00 UTC: the start of every virtual run unless told otherwise.
double virtualEpoch = 1767225600.0;
bool wallClock = false;
} // namespace

double currentTimeSeconds() {
    if (wallClock) {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration<double>(now).count();
    }
    return virtualEpoch + Director::shared().getTotalTime();
}

void setVirtualEpoch(double epochSeconds) {
    virtualEpoch = epochSeconds;
}

void useWallClock(bool wall) {
    wallClock = wall;
}

} // namespace engine
