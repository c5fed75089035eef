#include "main/ProcessReset.hpp"

#include "app/AppConfig.hpp"
#include "app/PictureCacheIndex.hpp"
#include "app/StringTable.hpp"
#include "app/Util.hpp"
#include "engine/platform/EngineReset.hpp"
#include "host/Host.hpp"
#include "net/CommonRPC.hpp"

void resetProcessState() {
    // Nobody is left to hear the outcome of an exchange that the engine's reset is about to drop.
    CommonRPC* rpc = CommonRPC::getInstance();
    rpc->resultCallback = nullptr;
    rpc->imageQueue.clear();
    rpc->hasAnswer = false;
    engine::resetEngineState();
    // After the scenes have gone (they clear what they registered in Util) and the settings are empty.
    Util::shared()->init();
    PictureCacheIndex::reset();
    dropPreparedStringTables();
    AppConfig::shared() = AppConfig();
    Host::install(nullptr);
    Host::setResumeCallback(nullptr);
}
