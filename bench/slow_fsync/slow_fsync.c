/* A preload shim of the benchmarks: every fsync and fdatasync of the process takes SLOW_FSYNC_MS longer
 * (default 30), as they do on a phone's flash under load. Built as libslow_fsync.so; scripts/bench runs
 * the game with LD_PRELOAD pointing at it. With SLOW_FSYNC_REPORT set, the process writes to that file at
 * its exit the steady clock (CLOCK_MONOTONIC, ns) of each call its main thread made, one `main NS` line
 * each (the first 1024), and `other N`, the number its other threads made: a frame can wait for the disk
 * only through the main thread's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

enum { kMainCallsKept = 1024 };
static long long main_thread_call_ns[kMainCallsKept];
static atomic_long main_thread_calls, other_thread_calls;

static void slow_down(void) {
    static long ms = -1;
    if (ms < 0) {
        const char* text = getenv("SLOW_FSYNC_MS");
        ms = text ? atol(text) : 30;
    }
    if (gettid() == getpid()) {
        const long call = atomic_fetch_add(&main_thread_calls, 1);
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (call < kMainCallsKept)
            main_thread_call_ns[call] = now.tv_sec * 1000000000LL + now.tv_nsec;
    } else {
        atomic_fetch_add(&other_thread_calls, 1);
    }
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
}

__attribute__((destructor)) static void report(void) {
    const char* path = getenv("SLOW_FSYNC_REPORT");
    FILE* file = path ? fopen(path, "w") : NULL;
    if (!file)
        return;
    const long calls = atomic_load(&main_thread_calls);
    for (long i = 0; i < calls && i < kMainCallsKept; ++i)
        fprintf(file, "main %lld\n", main_thread_call_ns[i]);
    fprintf(file, "other %ld\n", atomic_load(&other_thread_calls));
    fclose(file);
}

int fsync(int fd) {
    static int (*real)(int) = 0;
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    slow_down();
    return real(fd);
}

int fdatasync(int fd) {
    static int (*real)(int) = 0;
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    slow_down();
    return real(fd);
}
