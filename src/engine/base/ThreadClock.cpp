/*
 * Turns clock readings into seconds as a double: 2 s and 500000000 ns give 2.5.
 */
#include "engine/base/ThreadClock.hpp"

#include <chrono>
#include <ctime>

namespace engine {

double threadCpuSeconds() {
#ifdef CLOCK_THREAD_CPUTIME_ID
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0)
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
#endif
    using namespace std::chrono;
    // Also reached when clock_gettime fails; only differences between readings mean anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace engine
