/*
 * Times a frame by reading the thread's CPU clock and a monotonic wall clock at the edges of its
 * update and drawing, then writes the figures as one tab-separated row. The calls go beginUpdate,
 * endUpdate, endDraw if the frame was drawn, then writeFrame, since each step builds on the times
 * stored before it.
 */
#include "engine/platform/FrameStats.hpp"

#include "engine/base/Log.hpp"
#include "engine/base/RegularFile.hpp"

#include <chrono>
#include <ctime>
#include <unistd.h>

namespace engine {

namespace {

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The second field of statm counts resident pages, so 500 pages of 4096 bytes give 500 * 4 = 2000
// KB. An unreadable or malformed file gives 0.
long residentKilobytes() {
    const FileRead statm = readRegularFile("/proc/self/statm", 4096);
    if (!statm.ok())
        return 0;
    const std::string text(statm.bytes.begin(), statm.bytes.end());
    long pages = 0, resident = 0;
    const int read = std::sscanf(text.c_str(), "%ld %ld", &pages, &resident);
    return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

} // namespace

bool FrameStats::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        log("FrameStats: cannot write %s", path.c_str());
        return false;
    }
    std::fputs(
        "frame\ttime\tscene\tupdate_cpu_us\tupdate_wall_us\tdraw_cpu_us\tdraw_wall_us\tdraw_calls\trss_kb\n",
        file_);
    return true;
}

FrameStats::~FrameStats() {
    if (file_)
        std::fclose(file_);
}

void FrameStats::beginUpdate() {
    drawn_ = false;
    updateStartWall_ = wallSeconds();
    updateStartCpu_ = threadCpuSeconds();
}

void FrameStats::endUpdate() {
    updateCpu_ = threadCpuSeconds() - updateStartCpu_;
    updateWall_ = wallSeconds() - updateStartWall_;
}

void FrameStats::endDraw(unsigned long drawCalls) {
    double cpu = threadCpuSeconds();
    double wall = wallSeconds();
    // Drawing has no start mark of its own: it is taken to begin where the update ended. With a
    // start at 10.000, an update of 0.004 and a clock now at 10.009, drawing took 0.005 s.
    drawCpu_ = cpu - updateStartCpu_ - updateCpu_;
    drawWall_ = wall - updateStartWall_ - updateWall_;
    drawCalls_ = drawCalls;
    drawn_ = true;
    if (file_ && !firstDrawWritten_) {
        firstDrawWritten_ = true;
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
        std::fprintf(file_, "first_draw_end_ns\t%lld\n", static_cast<long long>(ns));
    }
}

void FrameStats::writeFrame(unsigned long frame, double time, const std::string& scene) {
    if (!file_)
        return;
    // Spans are kept in seconds and written in microseconds. An undrawn frame writes zeros,
    // because the draw fields still hold an earlier frame's values.
    std::fprintf(file_, "%lu\t%.4f\t%s\t%.1f\t%.1f\t%.1f\t%.1f\t%lu\t%ld\n", frame, time, scene.c_str(),
                 updateCpu_ * 1e6, updateWall_ * 1e6, drawn_ ? drawCpu_ * 1e6 : 0.0,
                 drawn_ ? drawWall_ * 1e6 : 0.0, drawn_ ? drawCalls_ : 0UL, residentKilobytes());
}

} // namespace engine
