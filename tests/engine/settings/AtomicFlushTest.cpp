/*
 * A forked child keeps rewriting the settings file until it is killed at a random moment; the
 * parent then reloads the file and checks it. The payload and the half are computed from the
 * generation number, so a mixture of two writes shows up as a mismatch.
 */
#include "engine/assets/Settings.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using engine::Settings;

namespace {

// The payload of generation `n`: large enough that a kill often lands in the middle of a write.
std::string payloadOf(int n) {
    // Neighbouring generations differ in both length and letter: 27 gives 20006 times 'b'.
    return std::string(20000 + n % 7, static_cast<char>('a' + n % 26));
}

// A child that rewrites the store with ever newer generations until it is killed.
[[noreturn]] void writeForever(int generation) {
    Settings& s = Settings::shared();
    for (;; ++generation) {
        s.setIntegerForKey("generation", generation);
        s.setStringForKey("payload", payloadOf(generation));
        s.setFloatForKey("half", generation / 2.0f);
        s.flush();
    }
}

TEST(AtomicFlushTest, KilledWriterLeavesACompleteOldOrNewState) {
    char pattern[] = "/tmp/habit-atomic-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const std::string path = (dir / "settings.json").string();

    Settings& s = Settings::shared();
    s.load(path);
    // A child may die before its first flush, so a complete state must already be on disk.
    s.setIntegerForKey("generation", 0);
    s.setStringForKey("payload", payloadOf(0));
    s.setFloatForKey("half", 0.0f);
    ASSERT_TRUE(s.flush());

    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> delayMicros(0, 20000);
    int lastSeen = 0;
    for (int round = 0; round < 50; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            writeForever(lastSeen + 1);
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // Once the child is reaped, nothing writes during the load.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        s.load(path);
        SCOPED_TRACE("round " + std::to_string(round));
        // A load that finds damaged content leaves a ".bad" file.
        ASSERT_FALSE(fs::exists(path + ".bad"));
        const int generation = s.getIntegerForKey("generation", -1);
        ASSERT_GE(generation, lastSeen);
        EXPECT_EQ(s.getStringForKey("payload"), payloadOf(generation));
        EXPECT_EQ(s.getFloatForKey("half", -1.0f), generation / 2.0f);
        lastSeen = generation;
    }
    fs::remove_all(dir);
}

} // namespace
