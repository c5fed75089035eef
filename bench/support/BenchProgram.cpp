/*
 * Brings the whole program up inside one process and hands its frame loop to the caller. The
 * constructor starts the parts in dependency order and sets ok_ only after the last one, so an
 * early return leaves the app, input or player pointers null. While frames are stepped, a hook
 * lets the player act first and ends the loop once its rounds are done. Engine singletons hold
 * much of the state, so the destructor resets them explicitly.
 */
#include "support/BenchProgram.hpp"

#include "app/AppConfig.hpp"
#include "app/GameApp.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/assets/FileWriter.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/base/Log.hpp"
#include "engine/base/Ref.hpp"
#include "engine/base/Trace.hpp"
#include "engine/http/HttpClient.hpp"
#include "engine/runtime/Clock.hpp"
#include "engine/runtime/Director.hpp"
#include "host/DesktopHost.hpp"
#include "host/Host.hpp"
#include "main/Autoplay.hpp"
#include "main/ProgramInput.hpp"
#include "main/ProgramScenes.hpp"
#include "sample-service/SampleService.hpp"

#include <cstdlib>
#include <filesystem>

namespace bench {

std::string makeTempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "habitbench-XXXXXX").string();
    // mkdtemp overwrites the X characters in this buffer, so pattern holds the real name
    // afterwards. Failure gives an empty string, which removeDirectory ignores.
    if (!mkdtemp(pattern.data()))
        return std::string();
    return pattern + "/";
}

std::string setUpEngineFiles() {
    std::string dataDir = makeTempDirectory();
    engine::FileUtils::shared().setAssetRoot(HABIT_ASSETS_DIR);
    engine::FileUtils::shared().setWritablePath(dataDir);
    engine::Settings::shared().load(dataDir + "settings.json");
    // As in the program: the disk work of settings flushes and cached pictures is the file writer's thread's.
    engine::FileWriter::shared().setDeferred(true);
    return dataDir;
}

void removeDirectory(const std::string& dir) {
    if (dir.empty())
        return;
    // The error_code overload reports failures here instead of throwing, which matters because the
    // destructor calls this.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

BenchProgram::BenchProgram(int rounds) {
    dataDir_ = setUpEngineFiles();
    engine::FrameLoop::Options options;
    options.headless = true;
    loop_ = std::make_unique<engine::FrameLoop>(options);
    engine::FrameLoop* loop = loop_.get();
    engine::Trace::shared().setClock([loop] { return loop->time(); });
    engine::useWallClock(false);
    engine::setVirtualEpoch(1767225600);

    AppConfig& config = AppConfig::shared();
    config.load();
    service_ = std::make_unique<SampleService>();
    service_->setDataDir(SampleService::dataDirBelow(HABIT_ASSETS_DIR));
    if (!service_->start(0)) {
        engine::log("bench: the sample service did not start: %s", service_->lastError().c_str());
        return;
    }
    // Set after config.load() so that the embedded service's address is the one that stays.
    config.serviceBaseUrl = service_->baseUrl();
    Host::install(std::make_unique<DesktopHost>(DesktopHost::Options{}));

    registerProgramScenes();
    app_ = std::make_unique<GameApp>();
    if (!loop_->launch(*app_))
        return;
    input_ = std::make_unique<ProgramInput>(*loop_);
    autoplay_ = std::make_unique<Autoplay>(rounds, std::string());
    loop_->setBeforeFrame([this](double time) {
        autoplay_->beforeFrame(time, *input_);
        if (autoplay_->finished())
            loop_->requestQuit(0);
    });
    ok_ = true;
}

BenchProgram::~BenchProgram() {
    // The HTTP client stops before the service it talks to.
    engine::HttpClient::shared().shutdown();
    engine::Director::shared().reset();
    engine::AutoreleasePool::shared().drain();
    if (service_)
        service_->stop();
    loop_.reset();
    removeDirectory(dataDir_);
}

bool BenchProgram::runUntil(double seconds) {
    // The tolerance absorbs rounding in the loop time: at 1.9999999995 a target of 2 counts as
    // reached, without an extra frame.
    while (!loop_->finished() && loop_->time() + 1e-9 < seconds)
        loop_->stepFrame();
    return !loop_->finished();
}

} // namespace bench
