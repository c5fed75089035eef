/*
 * Drives the engine inside the test process, frame by frame on a virtual clock, so that a test
 * decides when time passes. SetUp builds the view, clock, frame loop, trace capture and writable
 * folder on top of a full reset, and TearDown takes them down again. Input goes straight to the
 * Director's dispatcher between frames, while step() is what lets the game move on. Trace lines
 * gather in one list, which the query methods search.
 */
#include "support/Harness.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/base/Trace.hpp"
#include "engine/platform/FrameLoop.hpp"
#include "engine/runtime/Clock.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Scene.hpp"
#include "main/ProcessReset.hpp"
#include "main/ProgramScenes.hpp"

#include <rapidjson/document.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace test {

void HeadlessTest::SetUp() {
    resetProcessState();
    engine::Director& director = engine::Director::shared();
    auto view = std::make_unique<engine::View>("test");
    view->setFrameSize(1024, 614);
    view->setDesignResolutionSize(1024, 614, engine::ResolutionPolicy::EXACT_FIT);
    director.setView(std::move(view));
    // Virtual time with a fixed start makes each run see the same clock.
    engine::useWallClock(false);
    engine::setVirtualEpoch(1767225600);
    loop_ = std::make_unique<engine::FrameLoop>(engine::FrameLoop::Options{});

    engine::Trace::shared().setClock([] { return engine::Director::shared().getTotalTime(); });
    // The listener captures `this`, so TearDown has to remove it before the fixture goes away.
    listenerId_ =
        engine::Trace::shared().addListener([this](const std::string& line) { lines_.push_back(line); });

    std::string pattern = (std::filesystem::temp_directory_path() / "habittest-XXXXXX").string();
    // mkdtemp fills in the X's in place. On failure FAIL leaves SetUp with tempDir_ still empty,
    // which is why TearDown checks it before removing anything.
    if (!mkdtemp(pattern.data()))
        FAIL() << "cannot create a temporary directory";
    tempDir_ = pattern + "/";
    engine::FileUtils::shared().setAssetRoot(HABIT_ASSETS_DIR);
    engine::FileUtils::shared().setWritablePath(tempDir_);
    // Loaded from a folder just created, so there is no settings file yet.
    engine::Settings::shared().load(tempDir_ + "settings.json");
    // Every test starts with the program's scenes, also when an earlier one changed the factory.
    registerProgramScenes();
}

void HeadlessTest::TearDown() {
    // Requests a test left in flight are let go here, not leaked at the process exit; nothing a test set up
    // reaches the next one.
    resetProcessState();
    // Let go after the reset, so the loop and the trace listener still exist while the reset runs.
    loop_.reset();
    engine::Trace::shared().removeListener(listenerId_);
    if (!tempDir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(tempDir_, ignored);
    }
}

void HeadlessTest::step(int frames) {
    for (int i = 0; i < frames; ++i)
        loop_->stepFrame();
}

void HeadlessTest::advance(double seconds) {
    // A hair below a whole frame count still means that count (1.0 s is 60 frames, not 61).
    step(static_cast<int>(std::ceil(seconds * 60 - 1e-6)));
}

void HeadlessTest::touch(TouchPhase phase, float x, float y, int id) {
    engine::Director::shared().getEventDispatcher().dispatchTouch(phase, id, {x, y});
}

void HeadlessTest::tap(float x, float y, int id) {
    touch(TouchPhase::BEGAN, x, y, id);
    step();
    // No frame follows the release: whatever needs one waits for the caller's next step.
    touch(TouchPhase::ENDED, x, y, id);
}

void HeadlessTest::drag(float x1, float y1, float x2, float y2, int steps, int id) {
    touch(TouchPhase::BEGAN, x1, y1, id);
    for (int i = 1; i <= steps; ++i) {
        step();
        float f = static_cast<float>(i) / steps;
        // The last move has f = 1, the end point. From x 0 to 100 in 4 steps the moves are at 25,
        // 50, 75 and 100, and the whole drag takes 5 frames.
        touch(TouchPhase::MOVED, x1 + (x2 - x1) * f, y1 + (y2 - y1) * f, id);
    }
    step();
    touch(TouchPhase::ENDED, x2, y2, id);
}

void HeadlessTest::backKey() {
    auto& dispatcher = engine::Director::shared().getEventDispatcher();
    dispatcher.dispatchKey(engine::KeyCode::BACK, true);
    dispatcher.dispatchKey(engine::KeyCode::BACK, false);
}

void HeadlessTest::runScene(engine::Scene* scene) {
    engine::Director::shared().runWithScene(scene);
    step();
}

std::vector<std::string> HeadlessTest::traceEvents(std::string_view ev) const {
    // The closing quote makes the match whole: asking for "log" does not find an event named
    // "logo".
    std::string needle = "\"ev\":\"" + std::string(ev) + "\"";
    std::vector<std::string> found;
    for (const auto& line : lines_)
        if (line.find(needle) != std::string::npos)
            found.push_back(line);
    return found;
}

int HeadlessTest::countLog(std::string_view substring) const {
    int count = 0;
    // Parsing the line undoes the JSON escapes, so `substring` is compared with the text as it was
    // logged. A line counts once however often it contains it.
    for (const auto& line : traceEvents("log")) {
        rapidjson::Document doc;
        doc.Parse(line.c_str());
        if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("text") || !doc["text"].IsString())
            continue;
        if (std::string_view(doc["text"].GetString()).find(substring) != std::string_view::npos)
            ++count;
    }
    return count;
}

} // namespace test
