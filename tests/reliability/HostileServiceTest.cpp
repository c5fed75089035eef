// The service client against servers that misbehave: every transfer ends (with the client's own limits, not
// shortened ones), ends as a failure, keeps memory bounded, and the start-up exchange always reports back.
// Pictures with hostile names or broken bytes never reach the cache and nothing is written beside it.

#include "HostileServer.hpp"

#include "app/AppConfig.hpp"
#include "app/PictureCacheIndex.hpp"
#include "app/Util.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/http/HttpClient.hpp"
#include "engine/http/HttpRequest.hpp"
#include "main/ProcessReset.hpp"
#include "net/CommonRPC.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

namespace reliability {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    bool ok = true;
    int status = -1;
    std::size_t bytes = 0;
};

// One GET through the shared client; waitAndDispatch returns once the transfer has ended either way.
Outcome fetch(const std::string& url) {
    Outcome outcome;
    auto* request = new engine::HttpRequest();
    request->setUrl(url);
    request->setRequestType(engine::HttpRequest::Type::GET);
    request->setResponseCallback([&](engine::HttpClient*, engine::HttpResponse* response) {
        outcome.ok = response->isSucceed();
        outcome.status = static_cast<int>(response->getResponseCode());
        outcome.bytes = response->getResponseData().size();
    });
    engine::HttpClient::shared().send(request);
    request->release();
    engine::HttpClient::shared().waitAndDispatch();
    return outcome;
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

TEST(HostileTransferTest, EveryMisbehaviourEndsAsAFailureUnderTheDefaultLimits) {
    engine::HttpClient::shared().setLimits(engine::HttpLimits{});
    HostileServer server;
    const struct {
        const char* path;
        int status; // -1: any
    } cases[] = {
        {"/trickle", -1},       // 0.5 byte/s stays below the low-speed floor: cut after its window
        {"/truncated", -1},     // the body ends before its announced length
        {"/status/404", 404},   //
        {"/status/500", 500},   //
        {"/redirect-loop", -1}, // followed five times, then given up
        {"/to-ftp", -1},        // only http and https are spoken, also after a redirect
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Outcome outcome = fetch(server.url(c.path));
        EXPECT_FALSE(outcome.ok);
        if (c.status >= 0) {
            EXPECT_EQ(outcome.status, c.status);
        }
    }
    // Five redirects were followed: six requests to the loop, none to the ftp address.
    const auto paths = server.paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/redirect-loop"), 6);
}

TEST(HostileTransferTest, EndlessBodyIsCutAtTheCapWithBoundedMemory) {
    engine::HttpClient::shared().setLimits(engine::HttpLimits{});
    const std::size_t cap = engine::HttpLimits{}.maxBodyBytes;
    HostileServer server;
    const long before = residentKiB();
    const Outcome outcome = fetch(server.url("/endless"));
    const long grownKiB = residentKiB() - before;
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.bytes, cap);
    // The client stopped reading at the cap: the server could push little more than the socket buffers.
    EXPECT_LT(server.endlessBytes(), static_cast<long long>(cap) + 16 * 1024 * 1024);
    EXPECT_LT(grownKiB, static_cast<long>(4 * cap / 1024))
        << "resident memory grew by " << grownKiB << " KiB";
}

// The start-up exchange and the picture cache in a writable folder of their own, under a root that must
// stay otherwise empty.
class HostileServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/habit-hostile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        cache_ = root_ + "/cache/";
        resetProcessState();
        engine::FileUtils::shared().setAssetRoot(HABIT_ASSETS_DIR);
        engine::FileUtils::shared().setWritablePath(cache_);
        engine::Settings::shared().load(cache_ + "settings.json");
    }
    void TearDown() override {
        resetProcessState();
        fs::remove_all(root_);
    }

    // Runs one exchange to its end; the outcome, or nothing when the callback never ran.
    std::optional<bool> exchange(const std::function<void()>& start) {
        std::optional<bool> outcome;
        CommonRPC::getInstance()->resultCallback = [&](bool ok) { outcome = ok; };
        start();
        for (int i = 0; i < 200 && !outcome; ++i)
            engine::HttpClient::shared().waitAndDispatch();
        CommonRPC::getInstance()->resultCallback = nullptr;
        return outcome;
    }

    std::string root_, cache_;
};

TEST_F(HostileServiceTest, StartupExchangeReportsFailureForEveryBrokenService) {
    HostileServer server;
    for (const char* base : {"/status/404", "/status/500", "/truncated", "/redirect-loop", "/to-file"}) {
        SCOPED_TRACE(base);
        AppConfig::shared().serviceBaseUrl = server.url(base);
        const std::optional<bool> outcome = exchange([] { CommonRPC::getInstance()->requestInitData(); });
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(*outcome);
    }
}

// Six reports the service trickles in (a byte every 2 s, for their lane's every transfer and two more
// waiting), then the start-up exchange with a picture, to the same host: the exchange ends, true, while every
// report is still in flight, as a window's frames deliver it (no frame waits for the network).
TEST_F(HostileServiceTest, TricklingReportsNeverHoldTheStartupExchange) {
    HostileServer server;
    server.setAnswer(R"({"time": 1, "status_info": {"active": 1}, "youtube_info": {"link": "l", "img": ")" +
                     server.url("/pics/video.png") + "\"}}");
    server.setPicture(pngLikeBytes(3000, 3));
    AppConfig::shared().serviceBaseUrl = server.url("");
    AppConfig::shared().reportBaseUrl = server.url("/trickle");
    CommonRPC* rpc = CommonRPC::getInstance();
    const int reports = 6;
    for (int i = 0; i < reports; ++i)
        rpc->setEventAction("own.pkg", "android", "english", "show", "event " + std::to_string(i));
    std::optional<bool> outcome;
    rpc->startNetwork([&](bool ok) { outcome = ok; });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!outcome && std::chrono::steady_clock::now() < giveUp) {
        engine::HttpClient::shared().dispatchResponses();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(outcome.has_value()) << "the start-up exchange waited behind the reports";
    EXPECT_TRUE(*outcome);
    EXPECT_TRUE(fs::exists(cache_ + "video.png"));
    EXPECT_EQ(engine::HttpClient::shared().inFlight(), static_cast<std::size_t>(reports));
    rpc->resultCallback = nullptr;
}

TEST_F(HostileServiceTest, HostileOrBrokenPicturesNeverReachTheCacheAndNothingIsWrittenBesideIt) {
    HostileServer server;
    server.setPicture(pngLikeBytes(3000, 7));
    const std::vector<std::string> names = {
        "../x.png",       "%2e%2e%2fx.png",  std::string("nul\0.png", 8),
        "ctl\x01.png",    "line\nbreak.png", std::string(300, 'a') + ".png",
        "-rf.png",        ".hidden.png",     "..png",
        "sub\\..\\y.png",
    };
    std::string events;
    int index = 0;
    for (const std::string& name : names) {
        std::string escaped;
        for (unsigned char c : name) {
            char piece[8];
            if (c < 0x20 || c == '"' || c == '\\')
                std::snprintf(piece, sizeof piece, "\\u%04x", c);
            else
                std::snprintf(piece, sizeof piece, "%c", c);
            escaped += piece;
        }
        events += std::string(index ? "," : "") + R"({"tbl_key":"k)" + std::to_string(index) +
                  R"(","event_name":"e","event_link":"http://h/","btn_text":"b","img_url":")" +
                  server.url("/pics/") + escaped + "\"}";
        ++index;
    }
    // A picture that is not a PNG and one cut short, then a sound one the cache must take.
    for (const char* path : {"/notpng/fake.png", "/truncated/short.png", "/pics/sound.png"})
        events += R"(,{"tbl_key":"z","event_name":"e","event_link":"l","btn_text":"b","img_url":")" +
                  server.url(path) + "\"}";
    const std::string answer = R"({"time":1,"event_info":[)" + events + "]}";

    // The cut picture fails its exchange and stays queued; the next exchange retries it and moves on.
    std::optional<bool> first = exchange([&] { CommonRPC::getInstance()->handleInitAnswer(answer); });
    ASSERT_TRUE(first.has_value());
    for (int round = 0; round < 3 && !CommonRPC::getInstance()->imageQueue.empty(); ++round) {
        CommonRPC::getInstance()->imageQueue.erase(CommonRPC::getInstance()->imageQueue.begin());
        ASSERT_TRUE(exchange([] { CommonRPC::getInstance()->requestImageDownload(); }).has_value());
    }

    std::vector<std::string> besideCache;
    for (const auto& entry : fs::directory_iterator(root_))
        besideCache.push_back(entry.path().filename().string());
    EXPECT_EQ(besideCache, std::vector<std::string>{"cache"});
    std::set<std::string> pictures;
    for (const auto& entry : fs::recursive_directory_iterator(cache_)) {
        const std::string name = entry.path().filename().string();
        ASSERT_EQ(entry.path().parent_path().string() + "/", cache_) << name;
        if (name.rfind("settings.json", 0) != 0 && name != PictureCacheIndex::kIndexFileName)
            pictures.insert(name);
    }
    // The names that are plain files of the cache (the literal "%2e%2e%2f" is one; "../x.png" is "x.png").
    EXPECT_EQ(pictures, (std::set<std::string>{"x.png", "%2e%2e%2fx.png", "sound.png"}));
    std::ifstream sound(cache_ + "sound.png", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(sound), {}), pngLikeBytes(3000, 7));
}

} // namespace
} // namespace reliability
