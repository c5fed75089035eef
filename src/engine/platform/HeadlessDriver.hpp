#pragma once

#include "engine/platform/FrameDriver.hpp"

namespace engine {

// Frames without a window or sound: every frame advances exactly 1/60 s of virtual time, frames run back to
// back, HTTP requests in flight are waited for before the clock moves, and a frame is drawn only for a
// screenshot (on an offscreen surface made at the first one) or, for the frame statistics, every frame.
class HeadlessDriver : public FrameDriver {
public:
    static std::unique_ptr<FrameDriver> create(const Setup& setup);
    ~HeadlessDriver() override;

    bool drawWaitsForDecodes() const override { return true; }
    bool playsSound() const override { return false; }
    bool open(const std::string& title) override;
    bool drawsEveryFrame() const override { return drawEveryFrame_; }
    bool frameDue() const override { return drawEveryFrame_; }
    Renderer* renderer(bool make) override;
    void pollInput(FrameLoop&) override {}
    void deliverResponses() override;
    double advanceClock(unsigned long frame, double& time) override;
    bool finishFrame(Renderer& renderer, bool forScreenshot) override;
    void waitForNextFrame(double) override {}
    void afterFrame() override;

private:
    explicit HeadlessDriver(const Setup& setup);
    Size frameSize_;
    bool drawEveryFrame_;
    std::unique_ptr<Renderer> renderer_;
};

} // namespace engine
