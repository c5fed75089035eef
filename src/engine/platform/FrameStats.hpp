#pragma once

#include <cstdio>
#include <string>

namespace engine {

// The per-frame probe of the benchmarks (`--frame-stats FILE`): for every frame one tab-separated line with
// the frame number, its time, the running scene's content class, the main thread's CPU and wall time of the
// update (everything before drawing) and of the drawing, the draw calls and the resident set size. The
// first line, after the header, is `first_draw_end_ns`: the steady clock at the end of the first drawn frame,
// so a caller that noted the clock before starting the process can tell the time to the first frame.
// Writing happens outside the measured spans.
class FrameStats {
public:
    // Starts writing to `path`; false (and a log line) when it cannot be opened.
    bool open(const std::string& path);
    ~FrameStats();

    void beginUpdate();
    void endUpdate();
    void endDraw(unsigned long drawCalls);
    // Writes the line of the frame just measured.
    void writeFrame(unsigned long frame, double time, const std::string& scene);

private:
    std::FILE* file_ = nullptr;
    bool firstDrawWritten_ = false;
    double updateStartCpu_ = 0, updateStartWall_ = 0;
    double updateCpu_ = 0, updateWall_ = 0;
    double drawCpu_ = 0, drawWall_ = 0;
    unsigned long drawCalls_ = 0;
    bool drawn_ = false;
};

} // namespace engine
