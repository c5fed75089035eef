#pragma once

#include <vector>

struct SDL_Renderer;

namespace engine {

// What uploading a picture costs on the main thread, for each renderer, as measured on its own uploads, in
// two parts: making the texture (the driver takes and touches storage for every pixel of it) and copying
// rows of pixels into it. The software renderer takes about 3 ns a pixel for both; a GL driver in software
// takes several times that to make a texture and less to copy. Each estimate rises at once to an upload
// that took longer (a low estimate makes a late frame) and comes down slowly after quicker ones.
class UploadCost {
public:
    // About how long making a texture of `madePixels` (0: it is made already) and copying `copiedPixels`
    // into it take on `renderer`.
    double seconds(const SDL_Renderer* renderer, long long madePixels, long long copiedPixels) const;
    // Notes that making a texture of `pixels`, or copying `pixels` into one, took `seconds` of the thread's
    // time. Those too small to tell the cost per pixel from the cost of the call are not counted.
    void noteMade(const SDL_Renderer* renderer, long long pixels, double seconds);
    void noteCopied(const SDL_Renderer* renderer, long long pixels, double seconds);
    // The renderer went: its estimates go too (a new one at its address starts afresh).
    void forget(const SDL_Renderer* renderer);

    // Measured for the software renderer: 1.9 ms for a 1024 x 614 picture in new memory, in all.
    static constexpr double kStartMadePerPixel = 1.5e-9;
    static constexpr double kStartCopiedPerPixel = 1.5e-9;
    // Fewer pixels than this say little about the cost of a pixel.
    static constexpr long long kMinMeasuredPixels = 16 * 1024;

private:
    struct Estimate {
        const SDL_Renderer* renderer = nullptr;
        double madePerPixel = kStartMadePerPixel;
        double copiedPerPixel = kStartCopiedPerPixel;
        bool madeMeasured = false;
        bool copiedMeasured = false;
    };
    const Estimate* find(const SDL_Renderer* renderer) const;
    Estimate& entry(const SDL_Renderer* renderer);
    std::vector<Estimate> estimates_;
};

} // namespace engine
