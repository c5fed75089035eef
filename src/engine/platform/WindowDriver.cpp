#include "engine/platform/WindowDriver.hpp"

#include "engine/assets/FileWriter.hpp"
#include "engine/base/Log.hpp"
#include "engine/http/HttpClient.hpp"
#include "engine/platform/FrameLoop.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/View.hpp"
#include "engine/runtime/Director.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace engine {

namespace {

// A window frame never advances the game by more than this (a stalled machine, a debugger break).
constexpr double kMaxFrameSeconds = 0.25;

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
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

std::string WindowDriver::displayProblem() {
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
        // A display that shows stays connected for the window that opens next (SDL counts the starts):
        // connecting twice would hold up the window's first frame.
        if (!shown)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (shown)
        return "";
    if (hasX11)
        return std::string("no display: DISPLAY=") + display + " cannot be opened: " + advice;
    return std::string("no display: WAYLAND_DISPLAY=") + wayland + " cannot be opened: " + advice;
}

std::unique_ptr<FrameDriver> WindowDriver::create(const Setup& setup) {
    return std::unique_ptr<FrameDriver>(new WindowDriver(setup));
}

WindowDriver::WindowDriver(const Setup& setup) : frameSize_(setup.frameSize), iconPng_(setup.windowIconPng) {}

WindowDriver::~WindowDriver() {
    renderer_.reset();
    if (videoStarted_)
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool WindowDriver::open(const std::string& title) {
#ifdef __GLIBC__
    // The GL driver's copies of the pictures (a quarter of a megabyte and more) get pages of their own,
    // which go back to the system when a scene's pictures are dropped. Left to itself the allocator raises
    // this threshold to the largest block freed and serves such blocks from the heap from then on, whose
    // holes stay resident: five rounds in a window peaked about 10 MB higher than one, and higher with each
    // round. Not for headless runs: the software renderer makes frame-sized temporaries every frame, which
    // fresh pages would make several times slower.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log("FrameLoop: no video: %s", SDL_GetError());
        return false;
    }
    videoStarted_ = true;
    renderer_ = Renderer::createWindow(title, frameSize_);
    if (!renderer_) {
        log("FrameLoop: the window could not be opened");
        return false;
    }
    start_ = nextFrameDeadline_ = steadySeconds();
    return true;
}

void WindowDriver::afterFrame() {
    // The icon (a picture to decode) waits for the first frame: the window shows without it meanwhile.
    if (!iconSet_ && renderer_) {
        iconSet_ = true;
        setWindowIcon(renderer_->sdlRenderer(), iconPng_);
    }
}

bool WindowDriver::frameDue() const {
    // With drawing off (the app in the background) a window that lost its picture still gets it back.
    return Director::shared().isAnimating() || redrawDue_;
}

void WindowDriver::deliverResponses() {
    HttpClient::shared().dispatchResponses();
    // Flushes and stores whose outcome is known since the last frame.
    FileWriter::shared().dispatch();
}

double WindowDriver::advanceClock(unsigned long, double& time) {
    const double now = steadySeconds() - start_;
    const double step = std::clamp(now - time, 0.0, kMaxFrameSeconds);
    time += step;
    return step;
}

bool WindowDriver::finishFrame(Renderer& renderer, bool forScreenshot) {
    if (!forScreenshot && !redrawDue_ && renderer.frameUnchanged()) {
        renderer.discardFrame();
        return false;
    }
    renderer.endFrame();
    redrawDue_ = false;
    return true;
}

void WindowDriver::waitForNextFrame(double interval) {
    // Real-time pacing: one frame per frame interval, without piling up lost time.
    nextFrameDeadline_ += interval;
    const double now = steadySeconds();
    if (nextFrameDeadline_ > now)
        std::this_thread::sleep_for(std::chrono::duration<double>(nextFrameDeadline_ - now));
    else
        nextFrameDeadline_ = now;
}

void WindowDriver::pollInput(FrameLoop& loop) {
    View* view = Director::shared().getView();
    auto toDesign = [view](int x, int y) {
        Vec2 pixel(static_cast<float>(x), static_cast<float>(y));
        return view ? view->framePixelToDesign(pixel) : pixel;
    };
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            loop.requestQuit(0);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT && !mouseDown_) {
                mouseDown_ = true;
                mousePoint_ = toDesign(event.button.x, event.button.y);
                loop.queueTouch(EventDispatcher::TouchPhase::BEGAN, 0, mousePoint_);
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_) {
                mousePoint_ = toDesign(event.motion.x, event.motion.y);
                loop.queueTouch(EventDispatcher::TouchPhase::MOVED, 0, mousePoint_);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                loop.queueTouch(EventDispatcher::TouchPhase::ENDED, 0,
                                toDesign(event.button.x, event.button.y));
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (event.key.repeat == 0 &&
                (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_BACKSPACE ||
                 event.key.keysym.sym == SDLK_AC_BACK))
                loop.queueKey(KeyCode::BACK, event.type == SDL_KEYDOWN);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                loop.requestQuit(0);
            // The picture is stretched onto whatever size the window has; the mouse must map the same way.
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && view)
                view->setFrameSize(static_cast<float>(event.window.data1),
                                   static_cast<float>(event.window.data2));
            // What the window shows was lost or is to be shown at another size: the next frame draws it.
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SHOWN ||
                event.window.event == SDL_WINDOWEVENT_RESTORED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                redrawDue_ = true;
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // As on a phone, a touch held while the app leaves the foreground is cancelled, not finished.
                if (mouseDown_) {
                    mouseDown_ = false;
                    loop.queueTouch(EventDispatcher::TouchPhase::CANCELLED, 0, mousePoint_);
                }
                loop.queueBackground();
            }
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                loop.queueForeground();
            if (loop.windowFocusHook() && (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                                           event.window.event == SDL_WINDOWEVENT_FOCUS_LOST))
                loop.windowFocusHook()(event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
            break;
        default:
            break;
        }
    }
}

} // namespace engine
