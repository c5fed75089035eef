/*
 * Keeps a running cost per pixel for each renderer and turns it into a time forecast. Measured
 * uploads come in through the two note methods, which find or create the renderer's entry and
 * adjust one of its two rates; forecasts only read, so asking about an unknown renderer adds no
 * entry.
 */
#include "engine/assets/UploadCost.hpp"

#include <algorithm>

namespace engine {

namespace {

// How far an upload quicker than the estimate brings it down.
constexpr double kDownWeight = 0.125;

// With an estimate of 4 ns already measured, a sample of 6 ns makes it 6 at once, while one of 2
// ns gives 4 + 0.125 * (2 - 4) = 3.75.
void follow(double& estimate, bool& measured, long long pixels, double seconds) {
    // Written as a negation so that NaN is rejected along with negative times.
    if (pixels < UploadCost::kMinMeasuredPixels || !(seconds >= 0))
        return;
    const double sample = seconds / static_cast<double>(pixels);
    // The first measure replaces the starting guess, whichever way it lies.
    estimate = !measured || sample > estimate ? sample : estimate + kDownWeight * (sample - estimate);
    measured = true;
}

} // namespace

const UploadCost::Estimate* UploadCost::find(const SDL_Renderer* renderer) const {
    for (const Estimate& estimate : estimates_)
        if (estimate.renderer == renderer)
            return &estimate;
    return nullptr;
}

UploadCost::Estimate& UploadCost::entry(const SDL_Renderer* renderer) {
    if (const Estimate* found = find(renderer))
        return const_cast<Estimate&>(*found);
    // Growing the vector can move its entries, so a reference returned earlier must not be kept
    // across this call.
    estimates_.push_back(Estimate{renderer});
    return estimates_.back();
}

double UploadCost::seconds(const SDL_Renderer* renderer, long long madePixels, long long copiedPixels) const {
    // Stands in for a renderer without an entry: making and copying 1,000,000 pixels is then
    // forecast at 3 ms.
    static const Estimate kStart;
    const Estimate* found = find(renderer);
    const Estimate& estimate = found ? *found : kStart;
    return estimate.madePerPixel * static_cast<double>(madePixels) +
           estimate.copiedPerPixel * static_cast<double>(copiedPixels);
}

void UploadCost::noteMade(const SDL_Renderer* renderer, long long pixels, double seconds) {
    if (!renderer)
        return;
    Estimate& estimate = entry(renderer);
    follow(estimate.madePerPixel, estimate.madeMeasured, pixels, seconds);
}

void UploadCost::noteCopied(const SDL_Renderer* renderer, long long pixels, double seconds) {
    if (!renderer)
        return;
    Estimate& estimate = entry(renderer);
    follow(estimate.copiedPerPixel, estimate.copiedMeasured, pixels, seconds);
}

void UploadCost::forget(const SDL_Renderer* renderer) {
    estimates_.erase(
        std::remove_if(estimates_.begin(), estimates_.end(),
                       [renderer](const Estimate& estimate) { return estimate.renderer == renderer; }),
        estimates_.end());
}

} // namespace engine
