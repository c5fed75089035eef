// A run without sound never loads SDL_mixer: the program opens it when an audio device opens, and this test
// program does not link it.
#include "engine/audio/MixerLibrary.hpp"
#include "main/Program.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <string>

namespace {

bool mixerIsLoaded() {
    void* handle = ::dlopen(engine::kMixerSoname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle); // only the reference RTLD_NOLOAD took
    return handle != nullptr;
}

TEST(SoundlessRunTest, AHeadlessRunNeverLoadsTheMixer) {
    ASSERT_FALSE(mixerIsLoaded()) << "loaded with the program, before anything asked for sound";
    std::string pattern = (std::filesystem::temp_directory_path() / "habit-soundless-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    EXPECT_EQ(runProgram({"--headless", "--assets", HABIT_ASSETS_DIR, "--data-dir", pattern + "/data",
                          "--until", "3"}),
              0);
    EXPECT_FALSE(mixerIsLoaded());
    std::filesystem::remove_all(pattern);
}

} // namespace
