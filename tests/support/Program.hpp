#pragma once

#include <string>
#include <vector>

namespace test {

// The habitgame binary of this build.
std::string programPath();

// Runs the habitgame binary with `arguments` (an argument list, no shell) and waits for it to end.
// Returns its exit status, 128 + the signal when a signal ended it, or -1 when it could not be started.
// Standard output is dropped; standard error goes to `stderrFile`, or is dropped when that is "".
int runProgram(const std::vector<std::string>& arguments, const std::string& stderrFile = "");
// The same for the program at `program` (a copy of it, say); standard output goes to `stdoutFile` when one
// is named.
int runProgramAt(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& stderrFile = "", const std::string& stdoutFile = "");

} // namespace test
