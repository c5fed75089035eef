/*
 * Wraps the BuildVersion.h macros in functions, so callers need not include that header.
 */
#include "engine/base/Version.hpp"

#include "engine/base/BuildVersion.h"

namespace engine {

const char* programVersion() {
    return HABITGAME_VERSION;
}

const char* programCommit() {
    return HABITGAME_COMMIT;
}

} // namespace engine
