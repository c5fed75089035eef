#pragma once

#include "engine/base/Geometry.hpp"

#include <memory>
#include <span>
#include <string>

namespace engine {

class FrameLoop;
class Renderer;

// What differs between the ways the frame loop runs: what frames are drawn on, how time passes, where input
// and responses come from and how frames are paced. One driver per kind, each in its own file (the window's,
// the headless one; the browser runs the window's from its animation frames, engine/platform/web), chosen
// from the table in FrameDriver.cpp; the frame itself (FrameLoop) is the same for every kind.
class FrameDriver {
public:
    enum class Kind { HEADLESS, WINDOW };
    struct Setup {
        Kind kind = Kind::HEADLESS;
        Size frameSize{1024, 614};
        // Every frame is drawn (the frame statistics), not only those a screenshot asks for.
        bool drawEveryFrame = false;
        // A window's icon, a PNG (empty = SDL's default).
        std::span<const unsigned char> windowIconPng;
    };
    static std::unique_ptr<FrameDriver> make(const Setup& setup);
    virtual ~FrameDriver() = default;

    // True when the real sound device is to be used (a window); false plays silently.
    virtual bool playsSound() const = 0;
    // True when a frame waits for the decoding of the pictures it draws, so it looks the same however fast
    // the decoders went (headless); a window draws a picture once it is decoded and never waits.
    virtual bool drawWaitsForDecodes() const = 0;
    // Opens what frames are drawn on once the app has launched (a window titled `title`); false when the
    // program cannot run.
    virtual bool open(const std::string& title) = 0;
    // Every frame is drawn (a window, or headless for the frame statistics).
    virtual bool drawsEveryFrame() const = 0;
    // This frame is drawn even when no screenshot asks for it.
    virtual bool frameDue() const = 0;
    // What frames are drawn with; headless, a surface made now when `make` (null when there is none).
    virtual Renderer* renderer(bool make) = 0;
    // Input from outside (the window's events), queued on the loop for this frame.
    virtual void pollInput(FrameLoop& loop) = 0;
    // Delivers the HTTP responses of this frame.
    virtual void deliverResponses() = 0;
    // Moves `time` (seconds since launch) on to the `frame`th frame's; returns the step the game advances by.
    virtual double advanceClock(unsigned long frame, double& time) = 0;
    // Ends a frame recorded on the renderer: draws it, or (a window) keeps what is shown when the frame
    // would show the same. True when it was drawn.
    virtual bool finishFrame(Renderer& renderer, bool forScreenshot) = 0;
    // Waits until the next frame is due, `interval` seconds after this one was.
    virtual void waitForNextFrame(double interval) = 0;
    // The frame's last step, after its screenshots.
    virtual void afterFrame() = 0;
};

} // namespace engine
