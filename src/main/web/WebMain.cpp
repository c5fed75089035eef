// The habitgame program of the browser build. Where the desktop program reads its command line, this one
// reads the page's configuration (Module.habitConfig): the service is the page's own origin unless the page
// names another, the trace goes to the browser's console when asked ("trace": "console"), and the host's
// answers come from the page; "autoplay": N plays N rounds by itself, as the desktop's --autoplay does (for
// measuring a whole round in a browser). Storage is the IndexedDB-backed folder that the page mounted and
// loaded before main ran. The frame loop then runs one frame per animation frame; main returns at once and
// every object of the run lives on the heap for the page's life.
#include "app/AppConfig.hpp"
#include "app/GameApp.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/audio/MixerLibrary.hpp"
#include "engine/audio/SdlMixerBackend.hpp"
#include "engine/audio/UnlockGatedAudio.hpp"
#include "engine/base/Log.hpp"
#include "engine/base/Trace.hpp"
#include "engine/http/HttpClient.hpp"
#include "engine/platform/FrameLoop.hpp"
#include "engine/platform/web/BrowserConsoleTrace.hpp"
#include "engine/platform/web/BrowserLoop.hpp"
#include "engine/platform/web/BrowserPage.hpp"
#include "engine/platform/web/BrowserPictures.hpp"
#include "engine/platform/web/BrowserSounds.hpp"
#include "engine/platform/web/BrowserStorage.hpp"
#include "engine/render/FontCache.hpp"
#include "engine/runtime/Clock.hpp"
#include "engine/runtime/Director.hpp"
#include "host/web/WebHost.hpp"
#include "main/Autoplay.hpp"
#include "main/ProgramInput.hpp"
#include "main/ProgramScenes.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

int numberSetting(const char* key, int fallback) {
    const std::string text = engine::pageSetting(key);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > 100000) {
        if (!text.empty())
            engine::log("web: ignoring the page's %s '%s'", key, text.c_str());
        return fallback;
    }
    return static_cast<int>(value);
}

// Everything one run of the game needs; never destroyed (the page ends with the tab).
struct WebRun {
    std::unique_ptr<engine::FrameLoop> loop;
    GameApp app;
    WebHost* host = nullptr;
    std::optional<ProgramInput> input;
    std::optional<Autoplay> autoplay;
};

} // namespace

int main() {
    if (engine::pageSetting("trace") == "console")
        engine::traceToConsole();

    auto* run = new WebRun();
    engine::FrameLoop::Options loopOptions;
    loopOptions.headless = false;
    loopOptions.frameSize = engine::Size(static_cast<float>(numberSetting("width", 1024)),
                                         static_cast<float>(numberSetting("height", 614)));
    // Sounds started before the audio output is unlocked are dropped rather than played late, all at once;
    // the browser decodes the sound files, off the frame.
    loopOptions.makeAudioBackend = []() -> std::unique_ptr<engine::AudioBackend> {
        auto mixer = engine::SdlMixerBackend::create(engine::mixerLibrary(), engine::browserSoundDecoder());
        if (!mixer)
            return nullptr; // the loop falls back to silence
        return std::make_unique<engine::UnlockGatedAudio>(std::move(mixer), engine::audioOutputUnlocked);
    };
    run->loop = std::make_unique<engine::FrameLoop>(loopOptions);
    engine::FrameLoop& loop = *run->loop;
    engine::Trace::shared().setClock([&loop] { return loop.time(); });
    engine::useWallClock(true);

    engine::decodePicturesInBrowserWorker();
    // Hinted glyphs cost the auto-hinter in the frame that first lays out a label; a phone's browser draws
    // its own text unhinted too.
    engine::FontCache::shared().setHinted(false);
    const std::string dataDir = engine::BrowserStorage::directory();
    engine::FileUtils::shared().setAssetRoot("/assets");
    engine::FileUtils::shared().setWritablePath(dataDir);
    engine::BrowserStorage::watchWrites();
    engine::removeStaleTemporaryFiles(dataDir);
    engine::Settings::shared().load(dataDir + "settings.json");
    engine::setDeviceLanguage(engine::pageSetting("language", engine::browserLanguage()));

    AppConfig& config = AppConfig::shared();
    config.load();
    // The page and the service share one origin: the browser asks nothing of any other.
    config.serviceBaseUrl = engine::pageSetting("service", engine::pageOrigin());
    const std::string policySite = engine::pageSetting("policySite");
    if (!policySite.empty())
        config.policySiteBaseUrl = policySite;

    DesktopHost::Options hostOptions;
    hostOptions.storeAddress = config.storeAddress;
    hostOptions.versionCode = numberSetting("versionCode", hostOptions.versionCode);
    hostOptions.packageId = engine::pageSetting("packageId", hostOptions.packageId);
    auto host = std::make_unique<WebHost>(hostOptions);
    run->host = host.get();
    Host::install(std::move(host));

    registerProgramScenes();
    if (!loop.launch(run->app)) {
        engine::flushConsoleTrace();
        std::fprintf(stderr, "habitgame: the program could not start (see the log)\n");
        return 1;
    }
    // The launch settled the game's language ("is_korean"); the page follows it.
    engine::setPageLanguage(engine::Settings::shared().getIntegerForKey("is_korean", 1) == 1 ? "ko" : "en");
    if (const int rounds = numberSetting("autoplay", 0); rounds > 0) {
        run->input.emplace(loop);
        run->autoplay.emplace(rounds, "");
    }
    loop.setBeforeFrame([run](double time) {
        run->host->pollPages();
        if (run->autoplay && !run->autoplay->finished())
            run->autoplay->beforeFrame(time, *run->input);
    });
    engine::runInBrowser(loop, [](int) {
        engine::HttpClient::shared().shutdown();
        engine::Director::shared().reset();
        engine::Trace::shared().close();
        engine::flushConsoleTrace();
    });
    return 0;
}
