#pragma once

// One fuzz target per reader. `HABIT_FUZZ_TARGET(name) { ... }` defines the entry function; built for
// libFuzzer (HABIT_LIBFUZZER) it becomes LLVMFuzzerTestOneInput, otherwise it registers itself with the
// replay driver, which feeds it every stored corpus and regression file in the normal test run.
// A target returns 0 and stops the process (abort) when a property of the reader does not hold.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

using Entry = int (*)(const std::uint8_t* data, std::size_t size);
bool registerTarget(const char* name, Entry entry);
Entry findTarget(const char* name);

// Stops with a message naming the broken property; libFuzzer keeps the input as a crash.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

} // namespace fuzz

#define HABIT_FUZZ_CHECK(condition)                                                                          \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::fuzz::fail(#condition);                                                                        \
    } while (0)

#ifdef HABIT_LIBFUZZER
#define HABIT_FUZZ_TARGET(name)                                                                              \
    static int habitFuzz_##name(const std::uint8_t* data, std::size_t size);                                 \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {                      \
        return habitFuzz_##name(data, size);                                                                 \
    }                                                                                                        \
    static int habitFuzz_##name(const std::uint8_t* data, std::size_t size)
#else
#define HABIT_FUZZ_TARGET(name)                                                                              \
    static int habitFuzz_##name(const std::uint8_t* data, std::size_t size);                                 \
    [[maybe_unused]] static const bool habitFuzzRegistered_##name =                                          \
        ::fuzz::registerTarget(#name, &habitFuzz_##name);                                                    \
    static int habitFuzz_##name(const std::uint8_t* data, std::size_t size)
#endif
