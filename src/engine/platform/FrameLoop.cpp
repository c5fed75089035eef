#include "engine/platform/FrameLoop.hpp"

#include "engine/assets/FileWriter.hpp"
#include "engine/assets/PictureDecoder.hpp"
#include "engine/assets/PictureResidency.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/audio/AudioBackend.hpp"
#include "engine/audio/AudioEngine.hpp"
#include "engine/audio/SilentAudioBackend.hpp"
#include "engine/base/Log.hpp"
#include "engine/base/ThreadClock.hpp"
#include "engine/base/Trace.hpp"
#include "engine/platform/Application.hpp"
#include "engine/platform/FrameDriver.hpp"
#include "engine/platform/FrameStats.hpp"
#include "engine/platform/WindowDriver.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/View.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Scene.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace engine {

namespace {

// The frame interval when the Director has none.
constexpr double kDefaultFrame = 1.0 / 60;
// Slack for comparing frame times with script or limit times (frame times are n / 60).
constexpr double kTimeEpsilon = 1e-9;
FrameLoop* g_current = nullptr;

// Work ahead of a scene's first frame (uploads of pictures decoded ahead, labels' pictures) is done in a
// frame only while the frame's own work so far took less than this, so it fills the light frames before
// the scene (a fade's first half, the frame that asks for the scene) rather than a heavy one.
constexpr double kAheadUntilSeconds = 0.005;

} // namespace

std::string FrameLoop::displayProblem() {
    return WindowDriver::displayProblem();
}

FrameLoop::FrameLoop(Options options) : options_(std::move(options)) {
    g_current = this;
    if (options_.decodeWorkers >= 0)
        PictureDecoder::shared().setWorkerCount(options_.decodeWorkers);
#ifdef __GLIBC__
    // One heap for every thread: a picture decoded on a worker and freed on the main thread once uploaded
    // leaves its memory where the next upload or decode takes it again, instead of in the worker's own
    // arena, which would keep it resident beside the uploads.
    mallopt(M_ARENA_MAX, 1);
#endif

    if (!options_.frameStatsFile.empty()) {
        stats_ = std::make_unique<FrameStats>();
        if (!stats_->open(options_.frameStatsFile))
            stats_.reset();
    }
    FrameDriver::Setup setup;
    setup.kind = options_.headless ? FrameDriver::Kind::HEADLESS : FrameDriver::Kind::WINDOW;
    setup.frameSize = options_.frameSize;
    setup.drawEveryFrame = stats_ != nullptr;
    setup.windowIconPng = options_.windowIconPng;
    driver_ = FrameDriver::make(setup);
    PictureResidency::shared().setDrawWaitsForDecodes(driver_->drawWaitsForDecodes());
}

FrameLoop::~FrameLoop() {
    if (g_current == this)
        g_current = nullptr;
    // What is still being written is finished and its outcome traced before the loop goes.
    if (deferringWrites_)
        FileWriter::shared().setDeferred(false);
    driver_.reset();
    PictureResidency::shared().setDrawWaitsForDecodes(true);
}

FrameLoop* FrameLoop::current() {
    return g_current;
}

bool FrameLoop::launch(Application& app) {
    app_ = &app;
    AudioEngine::setBackend(std::make_unique<SilentAudioBackend>());
    // The sound device opens once the first frame is up (or when a sound is asked for sooner): it is not
    // needed for that frame, and opening it takes a while.
    if (driver_->playsSound() && options_.makeAudioBackend)
        AudioEngine::setBackendOpener(options_.makeAudioBackend);

    app.initSurfaceAttributes();
    if (!app.applicationDidFinishLaunching()) {
        log("FrameLoop: the application did not launch");
        return false;
    }
    View* view = Director::shared().getView();
    if (!view) {
        // An app that installs no view still gets one, so input mapping and drawing have a frame.
        Director::shared().setView(std::make_unique<View>());
        view = Director::shared().getView();
    }
    view->setFrameSize(options_.frameSize.width, options_.frameSize.height);
    // The first scene's pictures are decoded on the decoding threads while the window opens.
    if (driver_->drawsEveryFrame())
        Director::shared().decodeAhead();
    if (!driver_->open(view->getTitle()))
        return false;
    // From here on no write waits for the disk on this thread (the launch's own are done already).
    if (options_.deferWrites) {
        FileWriter::shared().setDeferred(true);
        deferringWrites_ = true;
    }
    // The first scene's pictures are uploaded now, and its labels made, before its first frame.
    if (Renderer* renderer = driver_->drawsEveryFrame() ? driver_->renderer(false) : nullptr)
        while (Director::shared().prepareAhead(*renderer)) {
        }
    return true;
}

int FrameLoop::run() {
    while (!finished_) {
        stepFrame();
        if (!finished_)
            driver_->waitForNextFrame(frameInterval());
    }
    return exitStatus_;
}

double FrameLoop::frameInterval() const {
    double interval = Director::shared().getAnimationInterval();
    return interval > 0 ? interval : kDefaultFrame;
}

void FrameLoop::stepFrame() {
    // The thread's CPU clock is a system call: read in the frames that draw (where work ahead is measured
    // against it), not in each of a headless round's thousands; a screenshot's frame reads it when it draws.
    frameStartCpu_ = driver_->drawsEveryFrame() ? threadCpuSeconds() : -1;
    if (stats_)
        stats_->beginUpdate();
    if (beforeFrame_)
        beforeFrame_(time_);
    driver_->pollInput(*this);
    deliverInput();
    driver_->deliverResponses();
    ++frames_;
    const double dt = driver_->advanceClock(frames_, time_);

    Director::shared().tick(static_cast<float>(dt));
    AudioEngine::update(static_cast<float>(dt));
    if (Director::shared().scenesLeft() != scenesLeftSeen_) {
        // A scene went: its sounds go too, but for those still playing (a jingle that runs into the next).
        scenesLeftSeen_ = Director::shared().scenesLeft();
        AudioEngine::uncacheUnused();
    }
    PictureResidency::shared().returnFreedMemory();

    bool screenshotDue = !screenshots_.empty();
    bool drawDue = screenshotDue || driver_->frameDue();
    if (stats_)
        stats_->endUpdate();
    if (drawDue)
        draw(screenshotDue || stats_, screenshotDue);
    if (stats_) {
        if (drawDue)
            stats_->endDraw(driver_->renderer(false) ? driver_->renderer(false)->drawCalls() : 0);
        stats_->writeFrame(frames_, time_, Director::contentClassName(Director::shared().getRunningScene()));
    }
    // After the frame's statistics: the sound device is not part of drawing the first frame, which is on
    // the screen by now.
    if (framesDrawn_ > 0)
        AudioEngine::openPendingBackend();
    writeScreenshots();
    driver_->afterFrame();
    Settings::shared().retryIfDue(time_);

    if (requestedExitStatus() >= 0)
        finish(requestedExitStatus());
    if (options_.untilSeconds >= 0 && time_ + kTimeEpsilon >= options_.untilSeconds)
        finish(0);
}

void FrameLoop::queueTouch(EventDispatcher::TouchPhase phase, int id, const Vec2& designPoint) {
    InputEvent event;
    event.kind = InputEvent::Kind::TOUCH;
    event.phase = phase;
    event.id = id;
    event.point = designPoint;
    input_.push_back(event);
}

void FrameLoop::queueKey(KeyCode code, bool pressed) {
    InputEvent event;
    event.kind = InputEvent::Kind::KEY;
    event.key = code;
    event.pressed = pressed;
    input_.push_back(event);
}

void FrameLoop::queueBackKey() {
    queueKey(KeyCode::BACK, true);
    queueKey(KeyCode::BACK, false);
}

void FrameLoop::queueBackground() {
    InputEvent event;
    event.kind = InputEvent::Kind::BACKGROUND;
    input_.push_back(event);
}

void FrameLoop::queueForeground() {
    InputEvent event;
    event.kind = InputEvent::Kind::FOREGROUND;
    input_.push_back(event);
}

void FrameLoop::requestScreenshot(const std::string& name) {
    screenshots_.push_back(name);
}

void FrameLoop::requestQuit(int status) {
    finish(status);
}

void FrameLoop::finish(int status) {
    // The first reason to end wins; later ones within the same frame do not change the status.
    if (finished_)
        return;
    finished_ = true;
    exitStatus_ = status;
}

void FrameLoop::deliverInput() {
    // Handlers may queue more input; that waits for the next frame.
    std::vector<InputEvent> events;
    events.swap(input_);
    EventDispatcher& dispatcher = Director::shared().getEventDispatcher();
    for (const InputEvent& event : events) {
        switch (event.kind) {
        case InputEvent::Kind::TOUCH:
            dispatcher.dispatchTouch(event.phase, event.id, event.point);
            break;
        case InputEvent::Kind::KEY:
            dispatcher.dispatchKey(event.key, event.pressed);
            break;
        case InputEvent::Kind::BACKGROUND:
            if (!inBackground_ && app_) {
                inBackground_ = true;
                app_->applicationDidEnterBackground();
            }
            break;
        case InputEvent::Kind::FOREGROUND:
            if (inBackground_ && app_) {
                inBackground_ = false;
                app_->applicationWillEnterForeground();
            }
            break;
        }
    }
}

void FrameLoop::draw(bool offscreenWanted, bool forScreenshot) {
    Renderer* renderer = driver_->renderer(offscreenWanted);
    if (!renderer)
        return;
    // What the live scenes will draw is decoded from here on, if it is not yet; what is decoded already goes
    // up now, within a budget, so that the frame that first shows it does not upload it all at once.
    Director::shared().decodeAhead();
    if (frameStartCpu_ < 0)
        frameStartCpu_ = threadCpuSeconds();
    for (;;) {
        const double left = kAheadUntilSeconds - (threadCpuSeconds() - frameStartCpu_);
        if (left <= 0 || !(PictureResidency::shared().uploadOneDecoded(renderer->sdlRenderer(), left) ||
                           Director::shared().prepareAhead(*renderer, left)))
            break;
    }
    // A large picture drawn for the first time goes up whole only in what is left of that time; otherwise it
    // goes up in bands in the next frames and is drawn once it is whole.
    PictureResidency::shared().setDrawUploadSeconds(kAheadUntilSeconds -
                                                    (threadCpuSeconds() - frameStartCpu_));
    View* view = Director::shared().getView();
    renderer->beginFrame(view ? view->getDesignResolutionSize() : Size(1024, 614), forScreenshot);
    Director::shared().drawScene(*renderer);
    if (driver_->finishFrame(*renderer, forScreenshot))
        ++framesDrawn_;
}

void FrameLoop::writeScreenshots() {
    std::vector<std::string> names;
    names.swap(screenshots_);
    for (const std::string& name : names) {
        std::string file =
            options_.screenshotDir.empty() ? name + ".png" : options_.screenshotDir + "/" + name + ".png";
        Renderer* renderer = driver_->renderer(false);
        if (renderer && renderer->saveScreenshot(file))
            trace(TraceEvent("screenshot").str("file", file));
        else
            log("FrameLoop: screenshot %s was not written", file.c_str());
    }
}

} // namespace engine
