#pragma once

// Scene tests of the front screens: the headless engine, a clean Util and CommonRPC, a desktop host with
// chosen answers, HTTP responses delivered between frames, and helpers to read the node tree and the trace.

#include "app/AppConfig.hpp"
#include "app/Util.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/http/HttpClient.hpp"
#include "engine/platform/Application.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "host/DesktopHost.hpp"
#include "net/CommonRPC.hpp"
#include "support/Harness.hpp"

#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <vector>

namespace menutest {

class MenuTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        test::HeadlessTest::SetUp();
        engine::setExitHandler([](int) {});
        installHost({});
        AppConfig::shared().serviceBaseUrl = "http://127.0.0.1:1";
        AppConfig::shared().policySiteBaseUrl = "http://policy.test";
        // The menu's own behaviour is tested without the parental gate in the way; the gate's tests
        // (ParentalGateTest) turn it back on with gateOn().
        engine::Settings::shared().setBoolForKey("parental_gate", false);
        clearTrace();
    }

    // The parental gate as it ships: on.
    void gateOn() {
        engine::Settings::shared().setBoolForKey("parental_gate", true);
        clearTrace();
    }

    void installHost(DesktopHost::Options options) { Host::install(std::make_unique<DesktopHost>(options)); }

    // Frames with the HTTP responses of each frame delivered first, as the frame loop does headless.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            engine::HttpClient::shared().waitAndDispatch();
            step();
        }
    }
    void runSeconds(double seconds) { run(static_cast<int>(seconds * 60 + 0.5)); }

    engine::Node* root() const { return engine::Director::shared().getRunningScene(); }
    // The first content layer of the running scene, as the class it is.
    template <typename T> T* layer() const {
        engine::Node* scene = root();
        if (!scene)
            return nullptr;
        for (engine::Node* child : scene->getChildren())
            if (auto* found = dynamic_cast<T*>(child))
                return found;
        return nullptr;
    }

    // A field of a trace line (strings only), "" when absent.
    static std::string field(const std::string& line, const char* key) {
        rapidjson::Document doc;
        doc.Parse(line.c_str());
        if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember(key))
            return "";
        const auto& v = doc[key];
        if (v.IsString())
            return v.GetString();
        if (v.IsBool())
            return v.GetBool() ? "true" : "false";
        if (v.IsNumber())
            return std::to_string(v.GetDouble());
        return "";
    }
    // Files of the `sound` play events, in order.
    std::vector<std::string> playedSounds() const {
        std::vector<std::string> files;
        for (const std::string& line : traceEvents("sound"))
            if (field(line, "op") == "play")
                files.push_back(field(line, "file"));
        return files;
    }
    // `host` calls, as "call arg".
    std::vector<std::string> hostCalls() const {
        std::vector<std::string> calls;
        for (const std::string& line : traceEvents("host"))
            calls.push_back(field(line, "call") + " " + field(line, "arg"));
        return calls;
    }
    int exits() const { return static_cast<int>(traceEvents("exit").size()); }

    // The world-space centre of a node (where a tap hits it).
    static engine::Vec2 centreOf(const engine::Node* node) {
        const engine::Size size = node->getContentSize();
        return node->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
    }
    void tapNode(const engine::Node* node) {
        const engine::Vec2 p = centreOf(node);
        tap(p.x, p.y);
        step();
    }
};

} // namespace menutest
