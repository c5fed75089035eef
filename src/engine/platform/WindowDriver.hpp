#pragma once

#include "engine/platform/FrameDriver.hpp"

namespace engine {

// Frames in an SDL window: real-time pacing at the Director's frame interval, the mouse is finger 0, Escape
// and Backspace are the back key, closing the window quits with status 0, focus changes are the background /
// foreground hooks (focus loss cancels a held press), and the view's frame follows the window's size so the
// mouse maps onto the stretched picture. The window keeps its picture: a frame that would draw exactly what
// it shows is not drawn (everything paused behind a box, a still screen) until the window loses its picture
// (exposed, shown again, resized), which is drawn again even with drawing off (the app in the background).
class WindowDriver : public FrameDriver {
public:
    static std::unique_ptr<FrameDriver> create(const Setup& setup);
    ~WindowDriver() override;
    // See FrameLoop::displayProblem.
    static std::string displayProblem();

    bool drawWaitsForDecodes() const override { return false; }
    bool playsSound() const override { return true; }
    bool open(const std::string& title) override;
    bool drawsEveryFrame() const override { return true; }
    bool frameDue() const override;
    Renderer* renderer(bool) override { return renderer_.get(); }
    void pollInput(FrameLoop& loop) override;
    void deliverResponses() override;
    double advanceClock(unsigned long frame, double& time) override;
    bool finishFrame(Renderer& renderer, bool forScreenshot) override;
    void waitForNextFrame(double interval) override;
    void afterFrame() override;

private:
    explicit WindowDriver(const Setup& setup);
    Size frameSize_;
    std::span<const unsigned char> iconPng_;
    bool iconSet_ = false; // set after the first frame, which it is not needed for
    std::unique_ptr<Renderer> renderer_;
    bool videoStarted_ = false;
    bool mouseDown_ = false;
    Vec2 mousePoint_;        // design point of the held mouse button
    bool redrawDue_ = false; // the window lost its picture: the next frame draws
    double start_ = 0;
    double nextFrameDeadline_ = 0;
};

} // namespace engine
