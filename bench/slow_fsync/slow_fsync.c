/* A preload shim of the benchmarks: every fsync and fdatasync of the process takes SLOW_FSYNC_MS longer
 * (default 30), as they do on a phone's flash under load. Built as libslow_fsync.so; scripts/bench runs
 * the game with LD_PRELOAD pointing at it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static void slow_down(void) {
    static long ms = -1;
    if (ms < 0) {
        const char *text = getenv("SLOW_FSYNC_MS");
        ms = text ? atol(text) : 30;
    }
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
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
