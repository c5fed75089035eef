/*
 * Turns the setup's kind into a running driver by scanning a constant table for the first matching
 * row and calling its factory with the whole setup.
 */
#include "engine/platform/FrameDriver.hpp"

#include "engine/platform/HeadlessDriver.hpp"
#include "engine/platform/WindowDriver.hpp"

namespace engine {

namespace {

struct DriverEntry {
    FrameDriver::Kind kind;
    std::unique_ptr<FrameDriver> (*make)(const FrameDriver::Setup& setup);
};

constexpr DriverEntry kDrivers[] = {
    {FrameDriver::Kind::HEADLESS, &HeadlessDriver::create},
    {FrameDriver::Kind::WINDOW, &WindowDriver::create},
};

} // namespace

std::unique_ptr<FrameDriver> FrameDriver::make(const Setup& setup) {
    for (const DriverEntry& entry : kDrivers)
        if (entry.kind == setup.kind)
            return entry.make(setup);
    // Reached only by a kind without a row above, such as a newly added enum value.
    return HeadlessDriver::create(setup);
}

} // namespace engine
