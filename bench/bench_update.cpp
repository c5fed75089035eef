// The update alone (queued input, HTTP responses, the scheduler, actions, touch dispatch, skeleton poses; no
// drawing) of the busiest moments of an autoplay round, as a share of the 1/60 s frame budget. Usage:
// bench_update [NAME=SECONDS ...] [benchmark flags]; each NAME is a moment of the round, measured over the
// frames from one second before it to one second after, as the headless loop runs them (it draws nothing).
#include "support/BenchProgram.hpp"
#include "support/Results.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kFrameMicros = 1e6 / 60;
// Two seconds of frames around each moment.
constexpr int kFramesAround = 120;

struct Moment {
    std::string name;
    double seconds;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<Moment> moments;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::size_t eq = arg.find('=');
        if (arg.rfind("--", 0) != 0 && eq != std::string::npos)
            moments.push_back({arg.substr(0, eq), std::atof(arg.c_str() + eq + 1)});
        else
            rest.push_back(argv[i]);
    }
    if (moments.empty())
        moments = {{"main_menu", 14.0}, {"brushing", 40.0}};
    // The round only runs forward.
    std::sort(moments.begin(), moments.end(),
              [](const Moment& a, const Moment& b) { return a.seconds < b.seconds; });
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());

    bench::BenchProgram program;
    if (!program.ok())
        return 1;
    double worst = 0;
    for (const Moment& moment : moments) {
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
