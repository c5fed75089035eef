#pragma once

namespace engine {

// The program's version, "MAJOR.MINOR.PATCH", as the build names it (CMake's project version).
const char* programVersion();
// The git commit the program was built from (12 hex digits), or "unknown" when built outside a checkout.
const char* programCommit();

} // namespace engine
