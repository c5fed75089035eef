#pragma once

namespace engine {

// Seconds of CPU time the calling thread has used (the steady clock where the system has no thread clock):
// what a frame's own work is measured in, so that time the thread spends off the processor does not count.
double threadCpuSeconds();

} // namespace engine
