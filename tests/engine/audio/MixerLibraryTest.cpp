#include "engine/audio/MixerLibrary.hpp"

#include "engine/audio/SdlMixerBackend.hpp"
#include "support/TraceLines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

// This test links the mixer, as the tests that inspect the backend's channels with Mix_Playing do: the
// table must hold that same library's functions, not a second copy of the mixer.
TEST(MixerLibrary, FillsEveryEntryWithTheMixerAlreadyInTheProcess) {
    const MixerLibrary& mixer = mixerLibrary();
    ASSERT_TRUE(mixer.loaded()) << mixer.problem;
#define HABIT_EXPECT_LINKED(name) EXPECT_EQ(mixer.name, &::name) << #name;
    HABIT_MIXER_FUNCTIONS(HABIT_EXPECT_LINKED)
#undef HABIT_EXPECT_LINKED
    EXPECT_EQ(&mixerLibrary(), &mixer) << "loaded once";
}

// A library that is missing, or one without the mixer's functions: an empty table naming what is missing,
// and a backend that plays silently after one log line, instead of a crash.
TEST(MixerLibrary, WithoutTheMixerTheBackendPlaysSilentlyAndSaysWhy) {
    struct Case {
        const char* soname;
        const char* problem;
    };
    const Case cases[] = {
        {"libhabit-no-such-mixer.so.0", "libhabit-no-such-mixer.so.0: cannot open"},
        {"libSDL2-2.0.so.0", "libSDL2-2.0.so.0 has no Mix_Init"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soname);
        const MixerLibrary mixer = loadMixerLibrary(c.soname);
        EXPECT_FALSE(mixer.loaded());
        EXPECT_EQ(mixer.problem.rfind(c.problem, 0), 0u) << mixer.problem;
#define HABIT_EXPECT_EMPTY(name) EXPECT_EQ(mixer.name, nullptr) << #name;
        HABIT_MIXER_FUNCTIONS(HABIT_EXPECT_EMPTY)
#undef HABIT_EXPECT_EMPTY

        test::TraceRecorder trace;
        auto backend = SdlMixerBackend::create(mixer);
        EXPECT_STREQ(backend->name(), "silent");
        ASSERT_EQ(trace.lines.size(), 1u);
        const auto logs = test::parsedEvents(trace.lines, "log");
        ASSERT_EQ(logs.size(), 1u) << trace.lines[0];
        const std::string text = logs[0]["text"].GetString();
        EXPECT_NE(text.find(c.problem), std::string::npos) << text;
        EXPECT_NE(text.find("playing silently"), std::string::npos) << text;
    }
}

} // namespace
} // namespace engine
