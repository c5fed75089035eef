// What a run may never need, or not before the window's first frame, is opened when it is needed, not with
// the program: SDL_mixer when an audio device opens, libcurl with the first request, SDL_ttf with the first
// font, the embedded service's
// module (with its HTTP server and TLS libraries) after a window's first frame. This test program links
// neither library; it links the module, so its own runs of the program find it loaded.
#include "engine/audio/MixerLibrary.hpp"
#include "engine/http/CurlLibrary.hpp"
#include "engine/render/TtfLibrary.hpp"
#include "main/Program.hpp"
#include "support/Files.hpp"
#include "support/Program.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TraceLines.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

bool isLoaded(const char* soname) {
    void* handle = ::dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle); // only the reference RTLD_NOLOAD took
    return handle != nullptr;
}

std::string makeTemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "habit-late-libraries-XXXXXX").string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    return pattern;
}

TEST(SoundlessRunTest, AHeadlessRunNeverLoadsTheMixer) {
    ASSERT_FALSE(isLoaded(engine::kMixerSoname))
        << "loaded with the program, before anything asked for sound";
    const std::string folder = makeTemporaryFolder();
    EXPECT_EQ(runProgram({"--headless", "--assets", HABIT_ASSETS_DIR, "--data-dir", folder + "/data",
                          "--until", "3"}),
              0);
    EXPECT_FALSE(isLoaded(engine::kMixerSoname));
    std::filesystem::remove_all(folder);
}

// The splash (4 s) sends nothing and shows no text; the consent's labels open SDL_ttf, the start-up request
// after the consent (which the autoplay gives at 6.35 s) opens libcurl, and is answered by the embedded
// service as before.
TEST(FirstUseTest, LibcurlAndSdlTtfOpenWithTheirFirstUse) {
    ASSERT_FALSE(isLoaded(engine::kCurlSoname)) << "loaded with the program, before any request";
    ASSERT_FALSE(isLoaded(engine::kTtfSoname)) << "loaded with the program, before any text";
    const std::string folder = makeTemporaryFolder();
    const std::string data = folder + "/data";
    const std::string trace = folder + "/trace.jsonl";
    ASSERT_EQ(runProgram({"--headless", "--assets", HABIT_ASSETS_DIR, "--data-dir", data, "--autoplay", "1",
                          "--until", "3"}),
              0);
    EXPECT_FALSE(isLoaded(engine::kCurlSoname)) << "the splash sent a request";
    EXPECT_FALSE(isLoaded(engine::kTtfSoname)) << "the splash opened a font";

    ASSERT_EQ(runProgram({"--headless", "--assets", HABIT_ASSETS_DIR, "--data-dir", data, "--autoplay", "1",
                          "--until", "8", "--trace", trace}),
              0);
    EXPECT_TRUE(isLoaded(engine::kCurlSoname));
    EXPECT_TRUE(isLoaded(engine::kTtfSoname));
    std::vector<std::string> lines;
    std::istringstream text(test::readFile(trace));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    const auto done = test::parsedEvents(lines, "http_done");
    ASSERT_FALSE(done.empty());
    EXPECT_TRUE(done[0]["ok"].GetBool()) << lines.size();
    std::filesystem::remove_all(folder);
}

// The program as built: none of those libraries is among the ones the loader maps before `main`.
TEST(ProgramLibrariesTest, NoneOfTheLateOnesLoadsWithTheProgram) {
    const std::string folder = makeTemporaryFolder();
    test::ScopedEnv listOnly("LD_TRACE_LOADED_OBJECTS", "1");
    ASSERT_EQ(test::runProgramAt(test::programPath(), {}, "", folder + "/loaded.txt"), 0);
    const std::string loaded = test::readFile(folder + "/loaded.txt");
    EXPECT_NE(loaded.find("libSDL2-2.0.so"), std::string::npos) << loaded;
    for (const char* late : {engine::kMixerSoname, engine::kCurlSoname, engine::kTtfSoname, "libfreetype",
                             "libhabitgame-service", "libcpp-httplib", "libssl", "libcrypto"})
        EXPECT_EQ(loaded.find(late), std::string::npos) << late << " loads with the program:\n" << loaded;
    std::filesystem::remove_all(folder);
}

// A copy of the program without its module beside it: a headless run says so before it starts; a window
// (the offscreen driver) shows its first frame, then says so. Both end with 1.
TEST(ProgramLibrariesTest, WithoutTheServiceModuleTheProgramSaysSoAndEndsWithOne) {
    const std::string folder = makeTemporaryFolder();
    const std::string copy = folder + "/habitgame";
    std::filesystem::copy_file(test::programPath(), copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    test::ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    test::ScopedEnv silent("SDL_AUDIODRIVER", "dummy");
    // As in DesktopStartTest: the offscreen driver's EGL allocations have no library a suppression could
    // name.
    test::ScopedEnv noLeakCheck("ASAN_OPTIONS", "detect_leaks=0");
    const std::string message =
        "habitgame: the embedded sample service did not start: cannot open its module: " + folder +
        "/libhabitgame-service.so: ";
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "window");
        std::vector<std::string> args = {
            "--assets", HABIT_ASSETS_DIR, "--data-dir",           folder + "/data", "--until",
            "5",        "--trace",        folder + "/trace.jsonl"};
        if (headless)
            args.push_back("--headless");
        EXPECT_EQ(test::runProgramAt(copy, args, folder + "/stderr.txt"), 1);
        const std::string errors = test::readFile(folder + "/stderr.txt");
        EXPECT_NE(errors.find(message), std::string::npos) << errors;
        const bool firstFrame =
            test::readFile(folder + "/trace.jsonl").find("\"to\":\"LogoScene\"") != std::string::npos;
        EXPECT_EQ(firstFrame, !headless);
    }
    std::filesystem::remove_all(folder);
}

} // namespace
