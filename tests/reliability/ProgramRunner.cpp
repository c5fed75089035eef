/*
 * Starts the game as a child process, waits for it or kills it, and reads back the files it wrote.
 * Both waitProgram and killProgram reap the child, so a pid from startProgram goes to just one of
 * them, once.
 */
#include "ProgramRunner.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace reliability {

std::string programPath() {
    return std::string(HABIT_BINARY_DIR) + "/habitgame";
}

pid_t startProgram(const std::vector<std::string>& arguments, const std::string& errorFile) {
    std::vector<std::string> all = {programPath()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, which must stay unchanged until execv.
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    // If execv fails, _exit(127) keeps the child from running on into the caller's test code.
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        const int error =
            errorFile.empty() ? null : ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(null, 1);
        ::dup2(error, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Returns the raw wait status, for WIFEXITED and the like; after the deadline the child is killed
// and reaped, and -1 leaves peakKiB unwritten.
int waitProgram(pid_t pid, double seconds, long* peakKiB) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        struct rusage usage {};
        if (::wait4(pid, &status, WNOHANG, &usage) == pid) {
            if (peakKiB)
                *peakKiB = usage.ru_maxrss;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// A child that had already exited gives false.
bool killProgram(pid_t pid) {
    int status = 0;
    const bool running = ::waitpid(pid, &status, WNOHANG) == 0;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return running && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace reliability
