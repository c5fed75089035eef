#include "engine/platform/FrameLoop.hpp"

#include "engine/assets/FileWriter.hpp"
#include "engine/assets/PictureDecoder.hpp"
#include "engine/assets/PictureResidency.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/audio/AudioBackend.hpp"
#include "engine/audio/AudioEngine.hpp"
#include "engine/audio/SilentAudioBackend.hpp"
#include "engine/base/Log.hpp"
#include "engine/base/Trace.hpp"
#include "engine/http/HttpClient.hpp"
#include "engine/platform/Application.hpp"
#include "engine/platform/FrameStats.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/View.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Scene.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace engine {

namespace {

constexpr double kHeadlessFrame = 1.0 / 60;
// Slack for comparing frame times with script or limit times (frame times are n / 60).
constexpr double kTimeEpsilon = 1e-9;
// A window frame never advances the game by more than this (a stalled machine, a debugger break).
constexpr double kMaxWindowFrame = 0.25;
FrameLoop* g_current = nullptr;

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Work ahead of a scene's first frame (uploads of pictures decoded ahead, labels' pictures) is done in a
// frame only while the frame's own work so far took less than this, so it fills the light frames before
// the scene (a fade's first half, the frame that asks for the scene) rather than a heavy one.
constexpr double kAheadUntilSeconds = 0.005;

double threadSeconds() {
#ifdef CLOCK_THREAD_CPUTIME_ID
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0)
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
#endif
    return steadySeconds();
}

// Sets a PNG as the window's icon; a picture that cannot be read leaves SDL's default, with a log line.
void setWindowIcon(SDL_Renderer* renderer, std::span<const unsigned char> png) {
    SDL_Window* window = renderer ? SDL_RenderGetWindow(renderer) : nullptr;
    if (!window || png.empty())
        return;
    SDL_Surface* icon = IMG_Load_RW(SDL_RWFromConstMem(png.data(), static_cast<int>(png.size())), 1);
    if (!icon) {
        log("FrameLoop: the window icon could not be read: %s", IMG_GetError());
        return;
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

} // namespace

std::string FrameLoop::displayProblem() {
    const char* named = SDL_getenv("SDL_VIDEODRIVER");
    if (named && *named)
        return "";
    const char* display = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const bool hasX11 = display && *display, hasWayland = wayland && *wayland;
    const std::string advice = "run with --headless, or set DISPLAY";
    if (!hasX11 && !hasWayland)
        return "no display: " + advice;
    // Without a Wayland display only X is tried (the Wayland library would complain on standard error).
    if (!hasWayland)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    bool shown = false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        shown = driver != "offscreen" && driver != "dummy" && driver != "evdev";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (shown)
        return "";
    if (hasX11)
        return std::string("no display: DISPLAY=") + display + " cannot be opened: " + advice;
    return std::string("no display: WAYLAND_DISPLAY=") + wayland + " cannot be opened: " + advice;
}

FrameLoop::FrameLoop(Options options) : options_(std::move(options)) {
    g_current = this;
    if (options_.decodeWorkers >= 0)
        PictureDecoder::shared().setWorkerCount(options_.decodeWorkers);
    // A window never waits for a picture's decode (it is drawn once decoded); headless frames do, so they
    // look the same however fast the workers went.
    PictureResidency::shared().setDrawWaitsForDecodes(options_.headless);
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
}

FrameLoop::~FrameLoop() {
    if (g_current == this)
        g_current = nullptr;
    // What is still being written is finished and its outcome traced before the loop goes.
    if (deferringWrites_)
        FileWriter::shared().setDeferred(false);
    renderer_.reset();
    PictureResidency::shared().setDrawWaitsForDecodes(true);
    if (!options_.headless)
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

FrameLoop* FrameLoop::current() {
    return g_current;
}

bool FrameLoop::launch(Application& app) {
    app_ = &app;
    std::unique_ptr<AudioBackend> audio;
    if (!options_.headless && options_.makeAudioBackend)
        audio = options_.makeAudioBackend();
    if (!audio)
        audio = std::make_unique<SilentAudioBackend>();
    AudioEngine::setBackend(std::move(audio));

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

    if (!options_.headless) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            log("FrameLoop: no video: %s", SDL_GetError());
            return false;
        }
        renderer_ = Renderer::createWindow(view->getTitle(), options_.frameSize);
        if (!renderer_) {
            log("FrameLoop: the window could not be opened");
            return false;
        }
        setWindowIcon(renderer_->sdlRenderer(), options_.windowIconPng);
        nextFrameDeadline_ = steadySeconds();
        windowStart_ = nextFrameDeadline_;
    }
    // Headless frames that are all drawn get their surface now, as a window gets its renderer here.
    if (options_.headless && stats_) {
        renderer_ = Renderer::createOffscreen(options_.frameSize);
        if (!renderer_)
            log("FrameLoop: no offscreen surface for the frame statistics");
    }
    // From here on no write waits for the disk on this thread (the launch's own are done already).
    if (options_.deferWrites) {
        FileWriter::shared().setDeferred(true);
        deferringWrites_ = true;
    }
    // The first scene's pictures are decoded and uploaded now, and its labels made, before its first frame.
    if (drawsEveryFrame()) {
        Director::shared().decodeAhead();
        if (renderer_)
            while (Director::shared().prepareAhead(*renderer_)) {
            }
    }
    return true;
}

bool FrameLoop::drawsEveryFrame() const {
    return !options_.headless || stats_;
}

int FrameLoop::run() {
    while (!finished_) {
        stepFrame();
        if (!options_.headless && !finished_) {
            // Real-time pacing: one frame per frame interval, without piling up lost time.
            nextFrameDeadline_ += frameInterval();
            double now = steadySeconds();
            if (nextFrameDeadline_ > now)
                std::this_thread::sleep_for(std::chrono::duration<double>(nextFrameDeadline_ - now));
            else
                nextFrameDeadline_ = now;
        }
    }
    return exitStatus_;
}

double FrameLoop::frameInterval() const {
    double interval = Director::shared().getAnimationInterval();
    return interval > 0 ? interval : kHeadlessFrame;
}

void FrameLoop::stepFrame() {
    // The thread's CPU clock is a system call: read in the frames that draw (where work ahead is measured
    // against it), not in each of a headless round's thousands; a screenshot's frame reads it when it draws.
    frameStartCpu_ = drawsEveryFrame() ? threadSeconds() : -1;
    if (stats_)
        stats_->beginUpdate();
    if (beforeFrame_)
        beforeFrame_(time_);
    if (!options_.headless)
        pollWindowEvents();
    deliverInput();

    if (options_.headless) {
        HttpClient::shared().waitAndDispatch();
    } else {
        HttpClient::shared().dispatchResponses();
        // Flushes and stores whose outcome is known since the last frame.
        FileWriter::shared().dispatch();
    }

    double dt = kHeadlessFrame;
    ++frames_;
    if (options_.headless) {
        // Counted, not summed, so frame n always starts at exactly n / 60.
        time_ = static_cast<double>(frames_) * kHeadlessFrame;
    } else {
        double now = steadySeconds() - windowStart_;
        dt = std::clamp(now - time_, 0.0, kMaxWindowFrame);
        time_ += dt;
    }

    Director::shared().tick(static_cast<float>(dt));
    AudioEngine::update(static_cast<float>(dt));
    if (Director::shared().scenesLeft() != scenesLeftSeen_) {
        // A scene went: its sounds go too, but for those still playing (a jingle that runs into the next).
        scenesLeftSeen_ = Director::shared().scenesLeft();
        AudioEngine::uncacheUnused();
    }
    PictureResidency::shared().returnFreedMemory();

    bool screenshotDue = !screenshots_.empty();
    bool drawDue = screenshotDue || (stats_ && options_.headless) ||
                   (!options_.headless && Director::shared().isAnimating());
    if (stats_)
        stats_->endUpdate();
    if (drawDue)
        draw(screenshotDue || stats_, screenshotDue);
    if (stats_) {
        if (drawDue)
            stats_->endDraw(renderer_ ? renderer_->drawCalls() : 0);
        stats_->writeFrame(frames_, time_, Director::contentClassName(Director::shared().getRunningScene()));
    }
    writeScreenshots();
    // Headless, the frame's writes end with the frame, outside its measured work: their outcomes (and what
    // follows from them) are traced at the same point of every run.
    if (options_.headless)
        FileWriter::shared().waitAndDispatch();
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

void FrameLoop::pollWindowEvents() {
    View* view = Director::shared().getView();
    auto toDesign = [view](int x, int y) {
        Vec2 pixel(static_cast<float>(x), static_cast<float>(y));
        return view ? view->framePixelToDesign(pixel) : pixel;
    };
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            finish(0);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT && !mouseDown_) {
                mouseDown_ = true;
                mousePoint_ = toDesign(event.button.x, event.button.y);
                queueTouch(EventDispatcher::TouchPhase::BEGAN, 0, mousePoint_);
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_) {
                mousePoint_ = toDesign(event.motion.x, event.motion.y);
                queueTouch(EventDispatcher::TouchPhase::MOVED, 0, mousePoint_);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                queueTouch(EventDispatcher::TouchPhase::ENDED, 0, toDesign(event.button.x, event.button.y));
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (event.key.repeat == 0 &&
                (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_BACKSPACE ||
                 event.key.keysym.sym == SDLK_AC_BACK))
                queueKey(KeyCode::BACK, event.type == SDL_KEYDOWN);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                finish(0);
            // The picture is stretched onto whatever size the window has; the mouse must map the same way.
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && view)
                view->setFrameSize(static_cast<float>(event.window.data1),
                                   static_cast<float>(event.window.data2));
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // As on a phone, a touch held while the app leaves the foreground is cancelled, not finished.
                if (mouseDown_) {
                    mouseDown_ = false;
                    queueTouch(EventDispatcher::TouchPhase::CANCELLED, 0, mousePoint_);
                }
                queueBackground();
            }
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                queueForeground();
            if (windowFocusHook_ && (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                                     event.window.event == SDL_WINDOWEVENT_FOCUS_LOST))
                windowFocusHook_(event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
            break;
        default:
            break;
        }
    }
}

void FrameLoop::draw(bool offscreenWanted, bool forScreenshot) {
    if (!renderer_) {
        if (!offscreenWanted)
            return;
        renderer_ = Renderer::createOffscreen(options_.frameSize);
        if (!renderer_) {
            log("FrameLoop: no offscreen surface for screenshots");
            return;
        }
    }
    // What the live scenes will draw is decoded from here on, if it is not yet; what is decoded already goes
    // up now, within a budget, so that the frame that first shows it does not upload it all at once.
    Director::shared().decodeAhead();
    if (frameStartCpu_ < 0)
        frameStartCpu_ = threadSeconds();
    for (;;) {
        const double left = kAheadUntilSeconds - (threadSeconds() - frameStartCpu_);
        if (left <= 0 || !(PictureResidency::shared().uploadOneDecoded(renderer_->sdlRenderer(), left) ||
                           Director::shared().prepareAhead(*renderer_, left)))
            break;
    }
    View* view = Director::shared().getView();
    renderer_->beginFrame(view ? view->getDesignResolutionSize() : Size(1024, 614), forScreenshot);
    Director::shared().drawScene(*renderer_);
    renderer_->endFrame();
}

void FrameLoop::writeScreenshots() {
    std::vector<std::string> names;
    names.swap(screenshots_);
    for (const std::string& name : names) {
        std::string file =
            options_.screenshotDir.empty() ? name + ".png" : options_.screenshotDir + "/" + name + ".png";
        if (renderer_ && renderer_->saveScreenshot(file))
            trace(TraceEvent("screenshot").str("file", file));
        else
            log("FrameLoop: screenshot %s was not written", file.c_str());
    }
}

} // namespace engine
