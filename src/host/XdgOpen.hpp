#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

// Hands web addresses to the desktop's opener, `xdg-open URL`, and tells whether each page opened without
// ever waiting on the game's thread. The opener is started without a shell (the address is its one
// argument), in a session of its own, with its standard streams on /dev/null. start() knows at once whether
// the opener could be started; poll(), called once a frame, reaps the openers that have ended and logs each
// one that did not exit with status 0, so a page that did not open is reported.
class XdgOpen {
public:
    XdgOpen() = default;
    // Reaps what has ended; openers still running are left to finish on their own.
    ~XdgOpen();
    XdgOpen(const XdgOpen&) = delete;
    XdgOpen& operator=(const XdgOpen&) = delete;

    // Starts the opener for `url` (the caller has checked the address); `what` names the page in log lines
    // (the host call). False, and a log line, when the opener could not be started.
    bool start(const std::string& url, const std::string& what);
    // Reaps the openers that have ended, without waiting, and logs each one that failed; returns how many
    // failed in this call.
    int poll();
    // Openers started and not yet seen to end.
    std::size_t running() const { return running_.size(); }
    // True while an opener started for `what` has not been seen to end.
    bool runningFor(const std::string& what) const;

private:
    struct Opener {
        pid_t pid;
        std::string what;
    };
    std::vector<Opener> running_;
};
