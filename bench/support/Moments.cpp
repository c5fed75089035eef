/*
 * Splits the command line into moments to measure, sorted by time, and arguments left for the
 * benchmark library.
 */
#include "support/Moments.hpp"

#include <algorithm>
#include <cstdlib>

namespace bench {

std::vector<Moment> takeMoments(int& argc, char** argv) {
    std::vector<Moment> moments;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t eq = arg.find('=');
        // `brushing=40` becomes {"brushing", 40.0}; `--flag=x` also holds '=' but stays in argv
        // because of its leading dashes.
        if (arg.rfind("--", 0) != 0 && eq != std::string::npos)
            moments.push_back({arg.substr(0, eq), std::atof(arg.c_str() + eq + 1)});
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (moments.empty())
        moments = {{"main_menu", 14.0}, {"brushing", 40.0}};
    std::stable_sort(moments.begin(), moments.end(),
                     [](const Moment& a, const Moment& b) { return a.seconds < b.seconds; });
    return moments;
}

} // namespace bench
