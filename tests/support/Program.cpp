/*
 * Starts a program as a child process with posix_spawn, points its standard output and error at
 * files or /dev/null, and blocks until it ends.
 */
#include "support/Program.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace test {

std::string programPath() {
    return HABIT_BINARY_DIR "/habitgame";
}

namespace {

// File actions take effect in the child only, so the test's own descriptors stay as they are.
void redirect(posix_spawn_file_actions_t& actions, int fd, const std::string& file) {
    if (file.empty())
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addopen(&actions, fd, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

} // namespace

int runProgram(const std::vector<std::string>& arguments, const std::string& stderrFile) {
    return runProgramAt(programPath(), arguments, stderrFile);
}

int runProgramAt(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& stderrFile, const std::string& stdoutFile) {
    // argv holds pointers into these strings, so args must not change once the pointers are taken.
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    redirect(actions, 1, stdoutFile);
    redirect(actions, 2, stderrFile);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int raw = 0;
        waitpid(pid, &raw, 0);
        // An exit with 3 returns 3; a child ended by SIGKILL (9) returns 128 + 9 = 137.
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

} // namespace test
