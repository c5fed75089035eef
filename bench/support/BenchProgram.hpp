#pragma once

#include "engine/platform/FrameLoop.hpp"

#include <memory>
#include <string>

class Autoplay;
class GameApp;
class ProgramInput;
class SampleService;

namespace bench {

// A fresh temporary directory (ends with "/"); removed by removeDirectory.
std::string makeTempDirectory();
void removeDirectory(const std::string& dir);
// Points the engine at the source tree's assets and a fresh data directory with its settings file;
// returns that directory.
std::string setUpEngineFiles();

// The program as habitgame runs it headless with --autoplay, inside the benchmark's own process: assets of
// the source tree, a temporary data directory, the embedded sample service on a free loopback port, the
// desktop host, the headless frame loop and the built-in player. Frames are stepped by the caller, so a
// benchmark can stop at a moment of the round and measure it.
class BenchProgram {
public:
    explicit BenchProgram(int rounds = 1);
    ~BenchProgram();
    BenchProgram(const BenchProgram&) = delete;
    BenchProgram& operator=(const BenchProgram&) = delete;

    // False when the program could not start (the reason is logged).
    bool ok() const { return ok_; }
    engine::FrameLoop& loop() { return *loop_; }
    // Steps frames until the loop time reaches `seconds` or the program ends; false when it ended first.
    bool runUntil(double seconds);

private:
    bool ok_ = false;
    std::string dataDir_;
    std::unique_ptr<SampleService> service_;
    std::unique_ptr<engine::FrameLoop> loop_;
    std::unique_ptr<GameApp> app_;
    std::unique_ptr<ProgramInput> input_;
    std::unique_ptr<Autoplay> autoplay_;
};

} // namespace bench
