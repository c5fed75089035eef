// The start-up answer of the service: any body is taken apart into the shared state without harm, and no
// picture address it names can produce a cache file outside the cache folder.

#include "FuzzEnvironment.hpp"
#include "FuzzTarget.hpp"

#include "app/Util.hpp"
#include "engine/http/HttpClient.hpp"
#include "net/CommonRPC.hpp"

#include <filesystem>

HABIT_FUZZ_TARGET(startup_answer) {
    const std::string& cache = fuzz::prepareEngine();
    CommonRPC* rpc = CommonRPC::getInstance();
    rpc->imageQueue.clear();
    rpc->resultCallback = nullptr;
    rpc->handleInitAnswer(fuzz::text(data, size));
    // Picture requests go to the closed proxy port and fail; their handlers run here.
    engine::HttpClient::shared().waitAndDispatch();
    for (const std::string& url : rpc->imageQueue) {
        const std::string name = Util::getImageName(url);
        if (!name.empty())
            HABIT_FUZZ_CHECK(std::filesystem::path(cache + name).parent_path() ==
                             std::filesystem::path(cache).parent_path());
    }
    return 0;
}
