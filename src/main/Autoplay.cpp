#include "main/Autoplay.hpp"

#include <utility>

// Until the game's player is in place this one plays nothing and never finishes, so the program runs on
// as with --until.
Autoplay::Autoplay(int rounds, std::string screenshotDir)
    : rounds_(rounds), screenshotDir_(std::move(screenshotDir)) {}

Autoplay::~Autoplay() = default;

void Autoplay::beforeFrame(double, InputSink&) {}

bool Autoplay::finished() const {
    return false;
}
