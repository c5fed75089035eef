#pragma once

#include "main/InputSink.hpp"

#include <string>

// A built-in player that plays a number of rounds through the real input path.
class Autoplay {
public:
    Autoplay(int rounds, std::string screenshotDir);
    virtual ~Autoplay();
    // Called at the start of every frame with the time of that frame.
    void beforeFrame(double time, InputSink& input);
    // True once every round is played and the player has left.
    bool finished() const;

private:
    int rounds_;
    std::string screenshotDir_;
};
