#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace reliability {

// The real program, started without a shell: build/habitgame with an argument list. Its standard output is
// dropped; its standard error too, or written to `errorFile` when one is named.
pid_t startProgram(const std::vector<std::string>& arguments, const std::string& errorFile = "");

// Waits for the program to end, at most `seconds`; its wait status, or -1 when it was still running at the
// deadline (it is killed then, so no test leaves a process behind). `peakKiB`, when given, receives the
// program's peak resident memory.
int waitProgram(pid_t pid, double seconds, long* peakKiB = nullptr);

// SIGKILL, then reaps it; true when it was still running when the signal came.
bool killProgram(pid_t pid);

std::string programPath();
std::string readFile(const std::string& path);

} // namespace reliability
