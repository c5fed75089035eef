#pragma once

#include "engine/assets/PictureHeader.hpp"

#include <vector>

namespace engine {

// A decoder outside the program's own threads (the browser's, in a worker of the page) that PictureDecoder
// hands pictures to when it has no worker threads. It only saves the main thread time: a picture it cannot
// decode, or not within the time budget, is decoded again by the image library on the thread that takes
// it, which then gives the verdict and the log line as everywhere else. Without one (the desktop, headless
// runs) nothing changes.
class PictureOffload {
public:
    enum class State { Pending, Decoded, Failed };
    virtual ~PictureOffload() = default;
    // Starts decoding bytes the guard accepted with this header; an id for the calls below, 0 when refused.
    virtual int start(const std::vector<char>& bytes, const PictureHeader& header) = 0;
    virtual State poll(int id) = 0;
    // Copies the decoded pixels (the header's size, ARGB8888, rows `pitch` bytes apart) to `pixels` and
    // says whether all of them are opaque; false when they are not there. The id is forgotten either way.
    virtual bool take(int id, void* pixels, int pitch, bool& opaque) = 0;
    // Drops whatever is left of a decode nobody wants any more.
    virtual void forget(int id) = 0;
};

} // namespace engine
