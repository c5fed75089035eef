#pragma once

namespace engine {

// The time the game reads as "now", in seconds since 1970. Headless: the configured epoch plus the engine's
// virtual time, so runs replay exactly. In a window: the wall clock.
double currentTimeSeconds();
void setVirtualEpoch(double epochSeconds);
void useWallClock(bool wall);

} // namespace engine
