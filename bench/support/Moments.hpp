#pragma once

#include <string>
#include <vector>

namespace bench {

// A moment of an autoplay round, by the loop time it is reached at.
struct Moment {
    std::string name;
    double seconds;
};

// The NAME=SECONDS arguments of a benchmark program that measures moments of a round, in time order (the
// round only runs forward); the main menu and brushing when none is given. Every other argument stays in
// `argc`/`argv` for benchmark::Initialize.
std::vector<Moment> takeMoments(int& argc, char** argv);

} // namespace bench
