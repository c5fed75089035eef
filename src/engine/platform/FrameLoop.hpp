#pragma once

#include "engine/base/Geometry.hpp"
#include "engine/scene/EventDispatcher.hpp"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

class Application;
class AudioBackend;
class FrameDriver;
class FrameStats;

// Drives the program one frame at a time. Each frame, in this order: the commands due at this time (script
// or autoplay), the input from outside and the queued input handed to the Director's event dispatcher, the
// HTTP responses, Director::tick, the audio update, drawing, and the screenshots asked for in this frame.
// What differs between a window and a headless run (what frames are drawn on, the clock, where input and
// responses come from, the pacing) is the driver's: WindowDriver, HeadlessDriver (FrameDriver.hpp).
// Before every frame it draws, the pictures of the live scenes are decoded ahead (Director::decodeAhead) and
// those already decoded are uploaded, a few a frame (PictureResidency); headless, the drawing then waits for
// any it still needs, so a frame looks the same however fast the decoding went, while a window draws a
// picture still being decoded only once it is ready, so no frame waits for a decode.
class FrameLoop {
public:
    struct Options {
        bool headless = true;
        Size frameSize{1024, 614};
        // End with status 0 once this much time has passed; negative = never.
        double untilSeconds = -1;
        // Where screenshots go ("" = the working directory).
        std::string screenshotDir;
        // The sound system of window mode; headless (or when empty) the silent backend.
        std::function<std::unique_ptr<AudioBackend>()> makeAudioBackend;
        // Benchmarks: write per-frame CPU times to this file (see FrameStats); headless, every frame is
        // then drawn offscreen so drawing is measured too. "" = off.
        std::string frameStatsFile;
        // Threads that decode pictures ahead of their first frame; 0 decodes them on the main thread when
        // they are first drawn. Negative = PictureDecoder's default (a few, where threads can be used).
        int decodeWorkers = -1;
        // Window mode: a PNG shown as the window's icon (empty = SDL's default).
        std::span<const unsigned char> windowIconPng;
        // Settings flushes and stored pictures are written by the FileWriter's thread once the app has
        // launched: in a window no frame waits for the disk; headless, each frame waits for its writes at
        // its end. Off, each write is made at its call (tests that read a file right after it is written).
        bool deferWrites = false;
    };

    explicit FrameLoop(Options options);
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    // The loop in use (the latest constructed that is still alive), or null.
    static FrameLoop* current();
    // Before a window opens: "" when it can be shown, else why not, in one line for the user. SDL falls back
    // to a driver that shows nothing (offscreen) when no display is reachable; that counts as no display
    // unless the user named the driver (SDL_VIDEODRIVER). With DISPLAY but no WAYLAND_DISPLAY, SDL is told
    // to use X, for the window too. A display that shows stays connected for the window.
    static std::string displayProblem();

    // Installs the audio backend (the sound device opens after the first frame), launches the app (surface
    // attributes, then applicationDidFinishLaunching) and opens what frames are drawn on (a window). False
    // when the app or the window failed.
    bool launch(Application& app);
    // Runs frames until the program ends; returns the exit status.
    int run();
    // Runs exactly one frame (tests drive the program this way).
    void stepFrame();

    // Seconds since launch at the start of the next frame (virtual when headless).
    double time() const { return time_; }
    unsigned long frameCount() const { return frames_; }
    // Frames drawn so far (a window skips those that would show what it shows already).
    unsigned long framesDrawn() const { return framesDrawn_; }
    bool finished() const { return finished_; }
    int exitStatus() const { return exitStatus_; }
    const Options& options() const { return options_; }

    // Called at the start of every frame with that frame's time, before the queued input is delivered.
    void setBeforeFrame(std::function<void(double time)> hook) { beforeFrame_ = std::move(hook); }
    // Window mode: called when the window gains (true) or loses (false) the keyboard focus, as the event
    // arrives (its foreground / background follows in the same frame's input).
    void setWindowFocusHook(std::function<void(bool focused)> hook) { windowFocusHook_ = std::move(hook); }
    const std::function<void(bool focused)>& windowFocusHook() const { return windowFocusHook_; }

    // --- input, delivered in the order queued at the start of the next frame's input step ---
    // A touch at a design point (origin bottom-left, y up).
    void queueTouch(EventDispatcher::TouchPhase phase, int id, const Vec2& designPoint);
    void queueKey(KeyCode code, bool pressed);
    // The back key pressed and released.
    void queueBackKey();
    void queueBackground();
    void queueForeground();
    // Renders this frame to <screenshot dir>/<name>.png after it is drawn (traced as `screenshot`).
    void requestScreenshot(const std::string& name);
    // Ends the loop after this frame with this status.
    void requestQuit(int status);

private:
    struct InputEvent {
        enum class Kind { TOUCH, KEY, BACKGROUND, FOREGROUND };
        Kind kind = Kind::TOUCH;
        EventDispatcher::TouchPhase phase = EventDispatcher::TouchPhase::BEGAN;
        int id = 0;
        Vec2 point;
        KeyCode key = KeyCode::NONE;
        bool pressed = false;
    };

    void deliverInput();
    // Draws the frame; headless, an offscreen surface is made only when `offscreenWanted`. A window draws
    // the frame where a screenshot can read it only when one is due.
    void draw(bool offscreenWanted, bool forScreenshot);
    void writeScreenshots();
    void finish(int status);
    double frameInterval() const;

    Options options_;
    Application* app_ = nullptr;
    std::unique_ptr<FrameStats> stats_;
    std::unique_ptr<FrameDriver> driver_;
    std::function<void(double)> beforeFrame_;
    std::function<void(bool)> windowFocusHook_;
    std::vector<InputEvent> input_;
    std::vector<std::string> screenshots_;
    double time_ = 0;
    unsigned long frames_ = 0;
    bool finished_ = false;
    int exitStatus_ = 0;
    bool inBackground_ = false;
    unsigned long scenesLeftSeen_ = 0;
    double frameStartCpu_ = -1; // the main thread's CPU clock at the start of the frame; -1 = not read
    unsigned long framesDrawn_ = 0;
    bool deferringWrites_ = false;
};

} // namespace engine
