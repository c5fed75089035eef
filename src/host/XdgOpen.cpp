/*
 * Runs xdg-open as a child process for each address and later collects how that child ended.
 * start() prepares a SpawnSetup, spawns the opener and records its pid in running_; poll() asks
 * after each recorded pid without blocking, logs failures and drops the entries that are over.
 * runningFor() only reads that list, so an opener that has already exited still counts until the
 * next poll().
 */
#include "host/XdgOpen.hpp"

#include "engine/base/Log.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

constexpr const char* kOpener = "xdg-open";

// What the child inherits: standard streams on /dev/null, its own session (so a terminal's signals meant for
// the game do not reach it), no blocked signals and SIGPIPE back at its default.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    // Each init is remembered on its own, so the destructor destroys only what was really
    // initialised.
    bool haveActions = false, haveAttributes = false, ready = false;

    SpawnSetup() {
        haveActions = posix_spawn_file_actions_init(&actions) == 0;
        haveAttributes = posix_spawnattr_init(&attributes) == 0;
        ready = haveActions && haveAttributes;
        // From here each step runs only if all before it succeeded, so one failure leaves `ready`
        // false and start() spawns nothing.
        ready = ready && posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0;
        ready = ready && posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0;
        ready = ready && posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0;
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        // An ignored signal stays ignored across exec, so SIGPIPE has to be reset explicitly.
        sigaddset(&defaults, SIGPIPE);
        ready = ready && posix_spawnattr_setsigmask(&attributes, &none) == 0;
        ready = ready && posix_spawnattr_setsigdefault(&attributes, &defaults) == 0;
        // The mask and default set stored above take effect only when their flags are set here.
        ready = ready && posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                                   POSIX_SPAWN_SETSIGDEF) == 0;
    }
    ~SpawnSetup() {
        if (haveAttributes)
            posix_spawnattr_destroy(&attributes);
        if (haveActions)
            posix_spawn_file_actions_destroy(&actions);
    }
    // A copy would destroy the same spawn objects twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

} // namespace

XdgOpen::~XdgOpen() {
    poll();
}

bool XdgOpen::start(const std::string& url, const std::string& what) {
    SpawnSetup setup;
    if (!setup.ready) {
        engine::log("DesktopHost: %s: the page did not open (%s could not be prepared)", what.c_str(),
                    kOpener);
        return false;
    }
    std::string program = kOpener;
    // argv wants writable char pointers, hence the local copies of both strings.
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns only once the child has run the program or failed to, and reports the failure.
    const int error = posix_spawnp(&pid, kOpener, &setup.actions, &setup.attributes, argv, environ);
    if (error != 0) {
        engine::log("DesktopHost: %s: the page did not open (%s could not be started: %s)", what.c_str(),
                    kOpener, std::strerror(error));
        return false;
    }
    running_.push_back(Opener{pid, what});
    return true;
}

bool XdgOpen::runningFor(const std::string& what) const {
    for (const Opener& opener : running_)
        if (opener.what == what)
            return true;
    return false;
}

int XdgOpen::poll() {
    int failed = 0;
    // `i` advances only past entries that stay: after erasing index 0 of three, the former second
    // entry sits at 0 and is checked next.
    for (std::size_t i = 0; i < running_.size();) {
        const Opener& opener = running_[i];
        int status = 0;
        pid_t done = ::waitpid(opener.pid, &status, WNOHANG);
        // 0 means the child is still running; an interrupted call tells nothing, so that entry is
        // also kept for the next poll.
        if (done == 0 || (done < 0 && errno == EINTR)) {
            ++i;
            continue;
        }
        // Logged and dropped, but not counted in `failed`.
        if (done < 0) {
            // Reaped elsewhere: nothing is known of its end.
            engine::log("DesktopHost: %s: the end of %s was not seen (%s)", opener.what.c_str(), kOpener,
                        std::strerror(errno));
        } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            engine::log("DesktopHost: %s: the page did not open (%s exited with status %d)",
                        opener.what.c_str(), kOpener, WEXITSTATUS(status));
            ++failed;
        } else if (WIFSIGNALED(status)) {
            engine::log("DesktopHost: %s: the page did not open (%s ended by signal %d)", opener.what.c_str(),
                        kOpener, WTERMSIG(status));
            ++failed;
        }
        // Must come last, because erasing invalidates the `opener` reference used by the log
        // lines.
        running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return failed;
}
