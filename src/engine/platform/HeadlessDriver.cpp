#include "engine/platform/HeadlessDriver.hpp"

#include "engine/assets/FileWriter.hpp"
#include "engine/base/Log.hpp"
#include "engine/http/HttpClient.hpp"
#include "engine/render/Renderer.hpp"

namespace engine {

namespace {
constexpr double kFrameSeconds = 1.0 / 60;
} // namespace

std::unique_ptr<FrameDriver> HeadlessDriver::create(const Setup& setup) {
    return std::unique_ptr<FrameDriver>(new HeadlessDriver(setup));
}

HeadlessDriver::HeadlessDriver(const Setup& setup)
    : frameSize_(setup.frameSize), drawEveryFrame_(setup.drawEveryFrame) {}

HeadlessDriver::~HeadlessDriver() = default;

bool HeadlessDriver::open(const std::string&) {
    // Frames that are all drawn get their surface now, as a window gets its renderer when it opens.
    if (drawEveryFrame_) {
        renderer_ = Renderer::createOffscreen(frameSize_);
        if (!renderer_)
            log("FrameLoop: no offscreen surface for the frame statistics");
    }
    return true;
}

Renderer* HeadlessDriver::renderer(bool make) {
    if (!renderer_ && make) {
        renderer_ = Renderer::createOffscreen(frameSize_);
        if (!renderer_)
            log("FrameLoop: no offscreen surface for screenshots");
    }
    return renderer_.get();
}

void HeadlessDriver::deliverResponses() {
    HttpClient::shared().waitAndDispatch();
}

double HeadlessDriver::advanceClock(unsigned long frame, double& time) {
    // Counted, not summed, so frame n always starts at exactly n / 60.
    time = static_cast<double>(frame) * kFrameSeconds;
    return kFrameSeconds;
}

void HeadlessDriver::afterFrame() {
    // The frame's writes end with the frame, outside its measured work: their outcomes (and what follows
    // from them) are traced at the same point of every run.
    FileWriter::shared().waitAndDispatch();
}

bool HeadlessDriver::finishFrame(Renderer& renderer, bool) {
    renderer.endFrame();
    return true;
}

} // namespace engine
