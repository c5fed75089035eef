/*
 * Passes the arguments without the program name to runProgram and turns an escaping std::exception
 * into status 1.
 */
#include "main/Program.hpp"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        return runProgram(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "habitgame: internal failure: %s\n", failure.what());
        return 1;
    }
}
