// The libraries a run may never need are opened when first needed, not with the program: SDL_mixer when an
// audio device opens, libcurl with the first request. This test program links neither.
#include "engine/audio/MixerLibrary.hpp"
#include "engine/http/CurlLibrary.hpp"
#include "main/Program.hpp"
#include "support/Files.hpp"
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

// The splash (4 s) sends nothing; the start-up request after the consent (which the autoplay gives at
// 6.35 s) opens libcurl, and is answered by the embedded service as before.
TEST(HttpLibraryTest, OpenedWithTheFirstRequest) {
    ASSERT_FALSE(isLoaded(engine::kCurlSoname)) << "loaded with the program, before any request";
    const std::string folder = makeTemporaryFolder();
    const std::string data = folder + "/data";
    const std::string trace = folder + "/trace.jsonl";
    ASSERT_EQ(runProgram({"--headless", "--assets", HABIT_ASSETS_DIR, "--data-dir", data, "--autoplay", "1",
                          "--until", "3"}),
              0);
    EXPECT_FALSE(isLoaded(engine::kCurlSoname)) << "the splash sent a request";

    ASSERT_EQ(runProgram({"--headless", "--assets", HABIT_ASSETS_DIR, "--data-dir", data, "--autoplay", "1",
                          "--until", "8", "--trace", trace}),
              0);
    EXPECT_TRUE(isLoaded(engine::kCurlSoname));
    std::vector<std::string> lines;
    std::istringstream text(test::readFile(trace));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    const auto done = test::parsedEvents(lines, "http_done");
    ASSERT_FALSE(done.empty());
    EXPECT_TRUE(done[0]["ok"].GetBool()) << lines.size();
    std::filesystem::remove_all(folder);
}

} // namespace
