#pragma once

// A fixture for the service client: a fresh writable directory and settings store, a clean Util and
// CommonRPC, the trace captured, and a small loopback HTTP server whose answers each test chooses.

#include "app/AppConfig.hpp"
#include "app/Util.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/http/HttpClient.hpp"
#include "engine/platform/Trace.hpp"
#include "net/CommonRPC.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

struct Received {
    std::string method;
    std::string path; // the request target, query included
    std::string body;
};

// A loopback server answering every request through `handler` and recording what it received, in order.
class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
        auto record = [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                received_.push_back({request.method, request.target, request.body});
            }
            handler_(request, response);
        };
        // One request per connection: the client's pooled connections must not hold the server's stop.
        server_.set_keep_alive_max_count(1);
        server_.Get(".*", record);
        server_.Post(".*", record);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<Received> received() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    std::vector<std::string> paths(const std::string& method) const {
        std::vector<std::string> out;
        for (const Received& r : received())
            if (r.method == method)
                out.push_back(r.path);
        return out;
    }

private:
    Handler handler_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Received> received_;
};

// The 8-byte PNG signature followed by a few bytes: enough for the cache, which only checks the signature.
inline std::string pngBytes(const std::string& tail = "IHDR") {
    return std::string("\x89PNG\r\n\x1a\n", 8) + tail;
}

class NetTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/habit-net-XXXXXX";
        root_ = mkdtemp(pattern);
        cacheDir_ = root_ + "/cache/";
        engine::FileUtils::shared().setAssetRoot(HABIT_ASSETS_DIR);
        engine::FileUtils::shared().setWritablePath(cacheDir_);
        engine::Settings::shared().load(cacheDir_ + "settings.json");
        resetState();
        listener_ =
            engine::Trace::shared().addListener([this](const std::string& line) { trace_.push_back(line); });
    }
    void TearDown() override {
        engine::HttpClient::shared().waitAndDispatch();
        CommonRPC::getInstance()->resultCallback = nullptr;
        engine::Trace::shared().removeListener(listener_);
        std::filesystem::remove_all(root_);
        AppConfig::shared().serviceBaseUrl.clear();
        AppConfig::shared().reportBaseUrl.clear();
    }

    // A clean settings store, Util and CommonRPC, and nothing recorded (table-driven tests call it per case).
    virtual void resetState() {
        engine::Settings::shared().clear();
        Util::shared()->init();
        CommonRPC* rpc = CommonRPC::getInstance();
        rpc->imageQueue.clear();
        rpc->resultCallback = nullptr;
        outcomes_.clear();
        trace_.clear();
    }

    // Runs response handlers until nothing is in flight any more (handlers may send the next request).
    void pump() {
        auto& client = engine::HttpClient::shared();
        for (int i = 0; i < 100; ++i) {
            client.waitAndDispatch();
            if (client.inFlight() == 0) {
                client.waitAndDispatch();
                if (client.inFlight() == 0)
                    return;
            }
        }
    }

    // Starts an exchange that records its outcomes.
    void startExchange() {
        CommonRPC::getInstance()->startNetwork([this](bool ok) { outcomes_.push_back(ok); });
    }
    // Feeds an answer body straight into the answer handling.
    void answer(const std::string& body) {
        CommonRPC* rpc = CommonRPC::getInstance();
        rpc->resultCallback = [this](bool ok) { outcomes_.push_back(ok); };
        rpc->handleInitAnswer(body);
    }

    void writeCacheFile(const std::string& name, const std::string& bytes = "old") {
        std::ofstream(cacheDir_ + name, std::ios::binary) << bytes;
    }
    bool cacheHas(const std::string& name) const { return std::filesystem::exists(cacheDir_ + name); }

    int countLog(const std::string& part) const {
        int n = 0;
        for (const std::string& line : trace_)
            if (line.find("\"ev\":\"log\"") != std::string::npos && line.find(part) != std::string::npos)
                ++n;
        return n;
    }

    std::string root_;
    std::string cacheDir_;
    std::vector<std::string> trace_;
    std::vector<bool> outcomes_;
    int listener_ = 0;
};

} // namespace nettest
