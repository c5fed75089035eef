#include "engine/render/TtfLibrary.hpp"

#include <gtest/gtest.h>

namespace engine {
namespace {

// This test links SDL_ttf, as the font tests that call it directly do: the table must hold that same
// library's functions, not a second copy of it.
TEST(TtfLibrary, FillsEveryEntryWithTheLibraryAlreadyInTheProcess) {
    const TtfLibrary& ttf = ttfLibrary();
    ASSERT_TRUE(ttf.loaded()) << ttf.problem;
#define HABIT_EXPECT_LINKED(name) EXPECT_EQ(ttf.name, &::name) << #name;
    HABIT_TTF_FUNCTIONS(HABIT_EXPECT_LINKED)
#undef HABIT_EXPECT_LINKED
    EXPECT_EQ(&ttfLibrary(), &ttf) << "loaded once";
}

// A library that is missing, or one without SDL_ttf's functions: an empty table naming what is missing.
TEST(TtfLibrary, WithoutSdlTtfTheTableIsEmptyAndSaysWhy) {
    struct Case {
        const char* soname;
        const char* problem;
    };
    const Case cases[] = {
        {"libhabit-no-such-ttf.so.0", "libhabit-no-such-ttf.so.0: cannot open"},
        {"libSDL2-2.0.so.0", "libSDL2-2.0.so.0 has no TTF_WasInit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soname);
        const TtfLibrary ttf = loadTtfLibrary(c.soname);
        EXPECT_FALSE(ttf.loaded());
        EXPECT_EQ(ttf.problem.rfind(c.problem, 0), 0u) << ttf.problem;
#define HABIT_EXPECT_EMPTY(name) EXPECT_EQ(ttf.name, nullptr) << #name;
        HABIT_TTF_FUNCTIONS(HABIT_EXPECT_EMPTY)
#undef HABIT_EXPECT_EMPTY
    }
}

} // namespace
} // namespace engine
