// The update alone (queued input, HTTP responses, the scheduler, actions, touch dispatch, skeleton poses; no
// drawing) of the busiest moments of an autoplay round, as a share of the 1/60 s frame budget. Usage:
// bench_update [NAME=SECONDS ...] [benchmark flags]; each NAME is a moment of the round, measured over the
// frames from one second before it to one second after, as the headless loop runs them (it draws nothing).
#include "support/BenchProgram.hpp"
#include "support/Moments.hpp"
#include "support/Results.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kFrameMicros = 1e6 / 60;
// Two seconds of frames around each moment.
constexpr int kFramesAround = 120;

} // namespace

int main(int argc, char** argv) {
    const std::vector<bench::Moment> moments = bench::takeMoments(argc, argv);
    benchmark::Initialize(&argc, argv);

    bench::BenchProgram program;
    if (!program.ok())
        return 1;
    double worst = 0;
    for (const bench::Moment& moment : moments) {
        if (!program.runUntil(moment.seconds - 1.0)) {
            std::fprintf(stderr, "bench_update: the round ended before %s (%g s)\n", moment.name.c_str(),
                         moment.seconds);
            return 1;
        }
        engine::FrameLoop* loop = &program.loop();
        benchmark::RegisterBenchmark(("update/" + moment.name).c_str(),
                                     [loop](benchmark::State& state) {
                                         for (auto _ : state)
                                             loop->stepFrame();
                                     })
            ->Iterations(kFramesAround)
            ->Unit(benchmark::kMicrosecond);
        bench::CollectingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::ClearRegisteredBenchmarks();
        if (loop->finished()) {
            std::fprintf(stderr, "bench_update: the round ended during %s\n", moment.name.c_str());
            return 1;
        }
        const double micros =
            reporter.cpuMicros("update/" + moment.name + "/iterations:" + std::to_string(kFramesAround));
        bench::printResult("update_us." + moment.name, micros);
        bench::printResult("update_x_budget." + moment.name, micros / kFrameMicros);
        worst = std::max(worst, micros / kFrameMicros);
    }
    bench::printResult("update_x_budget", worst);
    return 0;
}
