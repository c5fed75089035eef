#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

// Prints the console table as usual and keeps the CPU time per iteration (microseconds) of every run by
// name, so a benchmark program can form its ratios within the same run.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // Microseconds of CPU per iteration of the named benchmark; 0 when it did not run.
    double cpuMicros(const std::string& name) const;
    // Microseconds of wall time per iteration (for work that waits on sockets).
    double realMicros(const std::string& name) const;

private:
    std::map<std::string, double> cpuMicros_;
    std::map<std::string, double> realMicros_;
};

// One line `RESULT <name> <value>` on standard output: what scripts/bench reads.
void printResult(const std::string& name, double value);

} // namespace bench
