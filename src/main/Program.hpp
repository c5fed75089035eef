#pragma once

#include <string>
#include <vector>

// Runs habitgame with these arguments (without the program name) and returns the exit status:
// 0 when the program ended itself, 2 for a bad flag or script line (one message on standard error),
// 1 for an internal failure.
int runProgram(const std::vector<std::string>& args);
