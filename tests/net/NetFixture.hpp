#pragma once

// A fixture for the service client: a fresh writable directory and settings store, a clean Util and
// CommonRPC, the trace captured, and a small loopback HTTP server whose answers each test chooses.

#include "app/AppConfig.hpp"
#include "app/Util.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/base/Trace.hpp"
#include "engine/http/HttpClient.hpp"
#include "main/ProcessReset.hpp"
#include "net/CommonRPC.hpp"

#include "net/LoopbackServer.hpp"
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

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
        resetProcessState();
        engine::Trace::shared().removeListener(listener_);
        std::filesystem::remove_all(root_);
    }

    // The whole process as a launch finds it (an empty settings store in memory, a clean Util and CommonRPC)
    // and nothing recorded; table-driven tests call it per case.
    virtual void resetState() {
        resetProcessState();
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

    // A file in the cache; by default the start of a picture the cache accepts.
    void writeCacheFile(const std::string& name, const std::string& bytes = pngBytes("old")) {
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
