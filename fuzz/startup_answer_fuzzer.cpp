// The start-up answer of the service. The parse: it gives an answer exactly for a JSON object of more than
// two bytes (after an optional UTF-8 byte-order mark), touches no shared state, and no event it keeps has a
// tbl_key over the bound. The exchange: any body is taken apart into the shared state without harm, no
// picture address it names can produce a cache file outside the cache folder, and a body that holds no
// answer is never taken for success: it fails the exchange and queues nothing.

#include "FuzzEnvironment.hpp"
#include "FuzzTarget.hpp"

#include "app/Util.hpp"
#include "engine/http/HttpClient.hpp"
#include "net/CommonRPC.hpp"
#include "net/StartupAnswer.hpp"

#include <rapidjson/document.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

// A JSON object (up to a NUL, as the client reads it) of more than two bytes, after an optional mark.
bool holdsAnAnswer(std::string body) {
    if (body.rfind("\xEF\xBB\xBF", 0) == 0)
        body.erase(0, 3);
    if (body.size() <= 2)
        return false;
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(body.c_str());
    return !doc.HasParseError() && doc.IsObject();
}

} // namespace

HABIT_FUZZ_TARGET(startup_answer) {
    const std::string& cache = fuzz::prepareEngine();
    CommonRPC* rpc = CommonRPC::getInstance();
    rpc->imageQueue.clear();
    rpc->hasAnswer = false; // each input is the first answer of a launch
    std::vector<bool> outcomes;
    rpc->resultCallback = [&outcomes](bool ok) { outcomes.push_back(ok); };
    const std::string body = fuzz::text(data, size);

    Util* util = Util::shared();
    const float serverTime = util->serverTime;
    const std::size_t events = util->eventInfos.size();
    const std::size_t apps = util->popupInfos.size();
    const std::optional<StartupAnswer> answer = parseStartupAnswer(body);
    HABIT_FUZZ_CHECK(answer.has_value() == holdsAnAnswer(body));
    HABIT_FUZZ_CHECK(std::memcmp(&util->serverTime, &serverTime, sizeof serverTime) == 0);
    HABIT_FUZZ_CHECK(util->eventInfos.size() == events && util->popupInfos.size() == apps);
    HABIT_FUZZ_CHECK(rpc->imageQueue.empty());
    if (answer && answer->events)
        for (const EventInfo& event : *answer->events)
            HABIT_FUZZ_CHECK(event.tbl_key.size() <= kMaxEventKeyBytes);
    // The answer checker's reading is the same reading: the same answer, each problem at a path.
    std::size_t problems = 0;
    const StartupAnswerReading checked = readStartupAnswer(
        body,
        [&problems](const AnswerProblem& problem) {
            ++problems;
            HABIT_FUZZ_CHECK(!problem.what.empty() && !problem.path.empty());
        },
        true);
    HABIT_FUZZ_CHECK(checked.answer.has_value() == answer.has_value());
    HABIT_FUZZ_CHECK(checked.answer || !checked.failure.empty());
    if (answer && answer->events)
        HABIT_FUZZ_CHECK(checked.answer->events && checked.answer->events->size() == answer->events->size());

    rpc->handleInitAnswer(body);
    if (!answer) {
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
