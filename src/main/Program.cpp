/*
 * Turns an argument list into one run of the game and an exit status. Help, version and an answer
 * check return early, and the paths the user named are tested before the frame loop exists. Setup
 * then goes from the loop and its clocks through settings, configuration and host to the scenes,
 * because later steps read what earlier ones stored. During the run a before-frame hook drives the
 * embedded service, the script and the autoplay. At the end shutDown puts the shared objects back
 * and closes the trace.
 */
#include "main/Program.hpp"

#include "app/AppConfig.hpp"
#include "app/GameApp.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/audio/AudioEngine.hpp"
#include "engine/audio/SdlMixerBackend.hpp"
#include "engine/base/Log.hpp"
#include "engine/base/RegularFile.hpp"
#include "engine/base/Trace.hpp"
#include "engine/base/Version.hpp"
#include "engine/platform/Application.hpp"
#include "engine/platform/FrameLoop.hpp"
#include "engine/runtime/Clock.hpp"
#include "host/DesktopHost.hpp"
#include "main/Autoplay.hpp"
#include "main/CheckAnswer.hpp"
#include "main/CommandLine.hpp"
#include "main/EmbeddedService.hpp"
#include "main/ProcessReset.hpp"
#include "main/ProgramInput.hpp"
#include "main/ProgramScenes.hpp"
#include "main/Script.hpp"
#include "main/ScriptPlayer.hpp"
#include "main/WindowIcon.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <type_traits>

namespace {

// The port of the publisher's service; the embedded one takes it when free, so traces name the same address
// from run to run.
constexpr int kPreferredServicePort = 2021;

// Reports and yields status 2 in one expression, so a failed check can leave runProgram with a
// single return.
int badUsage(const std::string& message) {
    std::fprintf(stderr, "habitgame: %s\n", message.c_str());
    return 2;
}

// Judged by what is there afterwards, since create_directories returns false for a folder that
// already exists. The error_code forms report a file system failure as a false result instead of
// throwing; a plain file of that name gives false too.
bool makeDirectory(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    return std::filesystem::is_directory(dir, error);
}

// True when `path` can be opened for writing (it is created, or emptied, as its writer would).
bool canWrite(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

// "data" becomes "data/", "data/" stays as it is and "" becomes "/". File names are appended to
// the result directly.
std::string withSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

// The first of the default asset folders that is one; "" when none is.
std::string findDefaultAssets() {
    // With an error_code a folder that cannot be looked up counts as false instead of throwing, so
    // the search moves on to the next one.
    std::error_code error;
    for (const std::string& dir : defaultAssetsDirs())
        if (std::filesystem::is_directory(dir, error))
            return dir;
    return "";
}

// The stored type picks the setter at compile time, without conversion: an int 1 is stored as an
// integer, not as a bool. Whatever is not bool, int or float falls to the string setter, so a new
// numeric alternative needs its own branch.
void applySetting(const SettingAssignment& assignment) {
    engine::Settings& settings = engine::Settings::shared();
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>)
                settings.setBoolForKey(assignment.key, value);
            else if constexpr (std::is_same_v<T, int>)
                settings.setIntegerForKey(assignment.key, value);
            else if constexpr (std::is_same_v<T, float>)
                settings.setFloatForKey(assignment.key, value);
            else
                settings.setStringForKey(assignment.key, value);
        },
        assignment.value);
}

// Ends everything that outlives the frame loop, in an order where nothing calls into what is gone.
void shutDown(EmbeddedService* service) {
    // The reset comes first, while the service still runs and the trace is still open, so scenes
    // and exchanges end with both in place. The trace closes last. `service` is null when none was
    // started.
    resetProcessState();
    if (service)
        service->stop();
    engine::Trace::shared().close();
}

} // namespace

int runProgram(const std::vector<std::string>& args) {
    CommandLineResult parsed = parseCommandLine(args);
    if (!parsed.ok())
        return badUsage(parsed.error);
    const CommandLine& options = parsed.options;
    if (options.help) {
        std::fputs(commandLineUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("habitgame %s (commit %s)\n", engine::programVersion(), engine::programCommit());
        return 0;
    }
    // Tested after help and version, which therefore still print when a stray --pictures is given.
    if (!options.picturesDir.empty() && options.checkAnswerFile.empty())
        return badUsage("--pictures: only with --check-answer");
    if (!options.checkAnswerFile.empty()) {
        const AnswerCheck check = checkAnswerFile(options.checkAnswerFile, options.picturesDir);
        std::fputs(check.report.c_str(), stdout);
        return check.status;
    }

    // Everything the user named is checked before anything runs.
    std::vector<ScriptCommand> script;
    // The script is read and parsed whole here, so an error in its last line stops the run before
    // the first command has played.
    if (!options.scriptFile.empty()) {
        const engine::FileRead read = engine::readRegularFile(options.scriptFile, kMaxScriptBytes);
        if (!read.ok())
            return badUsage("--script: " + options.scriptFile + " " + read.reason());
        ScriptParseResult result = parseScript(std::string(read.bytes.begin(), read.bytes.end()));
        if (!result.ok())
            return badUsage("--script " + options.scriptFile + ": " + result.error);
        script = std::move(result.commands);
    }
    std::string assets = options.assetsDir.empty() ? findDefaultAssets() : options.assetsDir;
    std::error_code error;
    // A missing default folder gives 1, as no flag was wrong; a bad --assets below gives 2.
    if (options.assetsDir.empty() && assets.empty()) {
        const std::vector<std::string> looked = defaultAssetsDirs();
        std::fprintf(stderr, "habitgame: no assets in %s or %s (give --assets DIR)\n", looked.front().c_str(),
                     looked.back().c_str());
        return 1;
    }
    if (!std::filesystem::is_directory(assets, error))
        return badUsage("--assets: not a folder: " + assets);
    std::string dataDir = withSlash(options.dataDir.empty() ? defaultDataDir() : options.dataDir);
    if (!makeDirectory(dataDir))
        return badUsage("--data-dir: cannot create " + dataDir);
    if (!options.screenshotDir.empty() && !makeDirectory(options.screenshotDir))
        return badUsage("--screenshots: cannot create " + options.screenshotDir);
    // The test empties an existing file, so old statistics are gone even if a later check ends the
    // run.
    if (!options.frameStatsFile.empty() && !canWrite(options.frameStatsFile))
        return badUsage("--frame-stats: cannot write " + options.frameStatsFile);
    // Opened after the other flag checks, so none of their returns has an open trace to close.
    if (!options.traceFile.empty() && !engine::Trace::shared().open(options.traceFile))
        return badUsage("--trace: cannot open " + options.traceFile);
    // A window needs a display; without one the game would run on unseen.
    if (!options.headless) {
        const std::string problem = engine::FrameLoop::displayProblem();
        if (!problem.empty()) {
            std::fprintf(stderr, "habitgame: %s\n", problem.c_str());
            // shutDown is not used on this path, as nothing but the trace has been set up yet.
            engine::Trace::shared().close();
            return 1;
        }
    }

    engine::FrameLoop::Options loopOptions;
    loopOptions.headless = options.headless;
    loopOptions.frameSize =
        engine::Size(static_cast<float>(options.windowWidth), static_cast<float>(options.windowHeight));
    loopOptions.untilSeconds = options.untilSeconds;
    loopOptions.screenshotDir = options.screenshotDir;
    loopOptions.frameStatsFile = options.frameStatsFile;
    loopOptions.decodeWorkers = options.decodeWorkers;
    loopOptions.deferWrites = true;
    loopOptions.makeAudioBackend = [] { return engine::SdlMixerBackend::create(); };
    loopOptions.windowIconPng = windowIconPng();
    engine::FrameLoop loop(loopOptions);
    // The clock refers to the local loop, so the trace must be closed before the loop is
    // destroyed. The returns below this point all go through shutDown, which does that.
    engine::Trace::shared().setClock([&loop] { return loop.time(); });
    engine::useWallClock(!options.headless);
    engine::setVirtualEpoch(options.epochSeconds);

    engine::FileUtils::shared().setAssetRoot(assets);
    engine::FileUtils::shared().setWritablePath(dataDir);
    engine::removeStaleTemporaryFiles(dataDir);
    engine::Settings::shared().load(dataDir + "settings.json");
    // Applied after the load so that the command line wins over the file; for a repeated key the
    // last assignment counts. The flush then writes them out, which makes them last beyond this
    // run.
    for (const SettingAssignment& assignment : options.settings)
        applySetting(assignment);
    if (!options.settings.empty())
        engine::Settings::shared().flush();
    if (!options.deviceLanguage.empty())
        engine::setDeviceLanguage(options.deviceLanguage);

    AppConfig& config = AppConfig::shared();
    // Loading comes before the two overrides, which would otherwise be at the mercy of the loaded
    // values.
    config.load();
    if (!options.serviceUrl.empty())
        config.serviceBaseUrl = options.serviceUrl;
    if (!options.policySiteUrl.empty())
        config.policySiteBaseUrl = options.policySiteUrl;

    // Needs the loaded configuration for the store address. A headless run never opens a browser,
    // whatever the parsed host options say.
    DesktopHost::Options hostOptions = options.host;
    hostOptions.openBrowser = !options.headless;
    hostOptions.storeAddress = config.storeAddress;
    auto desktopHost = std::make_unique<DesktopHost>(hostOptions);
    // Ownership moves to Host on the next line; this plain pointer serves the hooks below and must
    // not be used after shutDown, which uninstalls the host.
    DesktopHost* host = desktopHost.get();
    Host::install(std::move(desktopHost));

    // Without a configured service the program serves itself. A window starts that service after its first
    // frame, which then does not wait for the service's module and its libraries (no request goes out
    // before the splash has ended); a headless run starts it before its frames, which count from the first.
    EmbeddedService service;
    // Read after the override above, so a service address given on the command line also keeps the
    // embedded service from starting.
    bool serviceDue = config.serviceBaseUrl.empty();
    const auto startService = [&] {
        // Cleared before the attempt, so a failed start is not tried again in the next frame.
        serviceDue = false;
        if (!service.start(assets, kPreferredServicePort)) {
            std::fprintf(stderr, "habitgame: the embedded sample service did not start: %s\n",
                         service.problem().c_str());
            return false;
        }
        config.serviceBaseUrl = service.baseUrl();
        return true;
    };
    if (serviceDue && options.headless && !startService()) {
        shutDown(nullptr);
        return 1;
    }

    registerProgramScenes();
    GameApp app;
    if (!loop.launch(app)) {
        std::fprintf(stderr, "habitgame: the program could not start (see the log)\n");
        // In a window the service has not been started at this point; stop() is called on it all
        // the same.
        shutDown(&service);
        return 1;
    }

    ProgramInput input(loop);
    ScriptPlayer player(std::move(script));
    std::optional<Autoplay> autoplay;
    if (options.autoplay)
        autoplay.emplace(options.autoplayRounds, options.screenshotDir);
    // An event page opened beside the window is over once the window has its focus back.
    loop.setWindowFocusHook([host](bool focused) { host->windowFocusChanged(focused); });
    bool firstFrame = true;
    // In a window run the first call sees firstFrame true and skips the service; the second call
    // starts it. A failed start asks for status 1 but does not leave the hook, so pages, script
    // and autoplay still get this frame. The script goes before the autoplay, so its input is made
    // first.
    loop.setBeforeFrame([&](double time) {
        if (serviceDue && !firstFrame && !startService())
            loop.requestQuit(1);
        firstFrame = false;
        host->pollPages();
        player.beforeFrame(time, input);
        if (autoplay) {
            autoplay->beforeFrame(time, input);
            if (autoplay->finished())
                loop.requestQuit(0);
        }
    });

    int status = loop.run();
    shutDown(&service);
    return status;
}
