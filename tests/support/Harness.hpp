#pragma once

#include "engine/platform/FrameLoop.hpp"
#include "engine/scene/EventDispatcher.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Scene;
}

namespace test {

// A headless engine for one test: the whole process reset before and after it (resetProcessState), a
// 1024x614 exact-fit view, assets from the source tree, a writable directory (and settings file) of its own,
// the program's scenes in the scene factory, and every trace line captured.
class HeadlessTest : public ::testing::Test {
protected:
    using TouchPhase = engine::EventDispatcher::TouchPhase;
    static constexpr float FRAME = 1.0f / 60;

    void SetUp() override;
    void TearDown() override;

    // Runs `frames` frames of 1/60 s, each the program's own headless frame step (queued input, HTTP
    // responses, Director tick, audio update).
    void step(int frames = 1);
    // The headless frame loop behind step() (queue background / foreground or screenshots on it).
    engine::FrameLoop& frameLoop() { return *loop_; }
    // Runs as many frames as make up `seconds` (rounded up).
    void advance(double seconds);
    // Input in design points (origin bottom-left); delivered at once, between frames.
    void touch(TouchPhase phase, float x, float y, int id = 0);
    // Down, one frame, up.
    void tap(float x, float y, int id = 0);
    // Down at the first point, `steps` moves one frame apart, up at the second point.
    void drag(float x1, float y1, float x2, float y2, int steps = 10, int id = 0);
    // The back key, pressed and released.
    void backKey();
    // Runs `scene` as the first scene and steps one frame, so it has entered.
    void runScene(engine::Scene* scene);

    const std::vector<std::string>& traceLines() const { return lines_; }
    // The trace lines whose `ev` is `ev`.
    std::vector<std::string> traceEvents(std::string_view ev) const;
    // How many `log` lines contain `substring` in their text.
    int countLog(std::string_view substring) const;
    void clearTrace() { lines_.clear(); }
    // The test's own writable directory (ends with "/").
    const std::string& tempDir() const { return tempDir_; }

private:
    std::vector<std::string> lines_;
    std::unique_ptr<engine::FrameLoop> loop_;
    int listenerId_ = 0;
    std::string tempDir_;
};

} // namespace test
