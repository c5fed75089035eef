/*
 * Keeps per-iteration times by benchmark name while the console table prints, and writes result
 * lines for a script to read.
 */
#include "support/Results.hpp"

#include <cstdio>

namespace bench {

void CollectingReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred || run.iterations == 0)
            continue;
        // The adjusted time is per iteration in the run's own unit, so 250 us / 1e6 gives 0.00025
        // s, stored as 250. A later run of the same name overwrites it.
        double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        cpuMicros_[run.benchmark_name()] = seconds * 1e6;
        realMicros_[run.benchmark_name()] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
    }
}

double CollectingReporter::cpuMicros(const std::string& name) const {
    auto found = cpuMicros_.find(name);
    return found == cpuMicros_.end() ? 0 : found->second;
}

double CollectingReporter::realMicros(const std::string& name) const {
    auto found = realMicros_.find(name);
    return found == realMicros_.end() ? 0 : found->second;
}

void printResult(const std::string& name, double value) {
    std::printf("RESULT %s %.6g\n", name.c_str(), value);
    std::fflush(stdout);
}

} // namespace bench
