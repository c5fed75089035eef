// The start-up answer of the service: any body is taken apart into the shared state without harm, no picture
// address it names can produce a cache file outside the cache folder, and a body that is not a JSON object
// (after an optional UTF-8 byte-order mark) is never taken for success: it fails the exchange and queues
// nothing.

#include "FuzzEnvironment.hpp"
#include "FuzzTarget.hpp"

#include "app/Util.hpp"
#include "engine/http/HttpClient.hpp"
#include "net/CommonRPC.hpp"

#include <rapidjson/document.h>

#include <filesystem>
#include <vector>

namespace {

bool isJsonObject(std::string body) {
    if (body.rfind("\xEF\xBB\xBF", 0) == 0)
        body.erase(0, 3);
    // Up to a NUL, as the client reads it.
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(body.c_str());
    return !doc.HasParseError() && doc.IsObject();
}

} // namespace

HABIT_FUZZ_TARGET(startup_answer) {
    const std::string& cache = fuzz::prepareEngine();
    CommonRPC* rpc = CommonRPC::getInstance();
    rpc->imageQueue.clear();
    std::vector<bool> outcomes;
    rpc->resultCallback = [&outcomes](bool ok) { outcomes.push_back(ok); };
    const std::string body = fuzz::text(data, size);
    rpc->handleInitAnswer(body);
    if (!isJsonObject(body)) {
        HABIT_FUZZ_CHECK(outcomes == std::vector<bool>{false});
        HABIT_FUZZ_CHECK(rpc->imageQueue.empty());
    }
    // Picture requests go to the closed proxy port and fail; their handlers run here.
    engine::HttpClient::shared().waitAndDispatch();
    rpc->resultCallback = nullptr;
    for (const std::string& url : rpc->imageQueue) {
        const std::string name = Util::getImageName(url);
        if (!name.empty())
            HABIT_FUZZ_CHECK(std::filesystem::path(cache + name).parent_path() ==
                             std::filesystem::path(cache).parent_path());
    }
    return 0;
}
