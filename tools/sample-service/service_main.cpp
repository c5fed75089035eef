// The sample service as a stand-alone server; `sample-service --help` says what it takes (kUsage).
#include "sample-service/SampleService.hpp"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Written by onSignal and read by main's wait loop. The standard lets a signal handler write an
// object of this type; an ordinary bool would not carry that guarantee.
volatile std::sig_atomic_t stopRequested = 0;

// Only sets the flag. The real shutdown joins a thread, which does not belong in a signal handler,
// so main does it after its loop ends.
void onSignal(int) {
    stopRequested = 1;
}

// The assets folder beside the binary or its build tree, else the source tree's.
std::string defaultDataDir() {
    char exe[PATH_MAX] = {};
    // readlink adds no terminator, so the string below is built from the returned length n. A
    // failure gives -1 and goes on to the fallback.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, static_cast<std::size_t>(n));
        // Cuts off the program's own name: "/opt/demo/build/sample-service" becomes
        // "/opt/demo/build", so the folders tried are "/opt/demo/build/assets" and then
        // "/opt/demo/build/../assets".
        dir = dir.substr(0, dir.rfind('/'));
        for (const std::string& candidate : {dir + "/assets", dir + "/../assets"}) {
            const std::string data = SampleService::dataDirBelow(candidate);
            // A candidate counts only when it holds a readable answer file, so an assets folder
            // without the sample data does not end the search.
            if (::access((data + "/startup_ko.json").c_str(), R_OK) == 0 ||
                ::access((data + "/startup.json").c_str(), R_OK) == 0)
                return data;
        }
    }
#ifdef HABIT_SOURCE_ASSETS_DIR
    return SampleService::dataDirBelow(HABIT_SOURCE_ASSETS_DIR);
#else
    // Relative to the working directory, and returned without a check; unreadable data shows up
    // only when start() fails.
    return SampleService::dataDirBelow("assets");
#endif
}

const char* const kUsage =
    "usage: sample-service [--port N] [--data DIR] [--answer FILE] [--answer-ko FILE] [--answer-en FILE]\n"
    "                      [--pictures DIR] [--reports FILE] [--web DIR]\n"
    "Plays the publisher's start-up and report service on 127.0.0.1 (see docs/service.md).\n"
    "  --port N          the port (default 2021; 0 picks a free one); the address is printed once listening\n"
    "  --data DIR        the sample data: startup_ko.json and startup_en.json (or one startup.json) and\n"
    "                    pictures/ (default: the sample-service folder of the assets)\n"
    "  --answer FILE     a plain start-up answer served for both languages, instead of the data's\n"
    "  --answer-ko FILE  the answer for Korean (language=korean); --answer-en FILE the one for English\n"
    "  --pictures DIR    the pictures served under /pictures/NAME (PNG or JPEG; default DATA/pictures)\n"
    "  --reports FILE    append every show, click and event report to FILE as a JSON line\n"
    "  --web DIR         also serve the files of DIR (the web build's page) from the same origin\n"
    "  --help            print this and exit\n"
    "An answer may name its pictures at any address: each is served from the pictures folder by the last\n"
    "part of its address. \"{base}\" in an answer is replaced by the service's own address.\n";

// Returns the exit status for a bad command line, 2, so main can return the call directly; a
// failed start exits with 1.
int usage(const char* message) {
    std::fprintf(stderr, "sample-service: %s\n%s", message, kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int port = 2021;
    std::string dataDir = defaultDataDir();
    std::string reports;
    std::string webDir;
    std::string answerKorean, answerEnglish, pictures;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Every flag but help takes a value, so this test comes before the flag's name is looked
        // at.
        if (i + 1 >= argc)
            return usage(("missing value after " + flag).c_str());
        const std::string value = argv[++i];
        if (flag == "--port") {
            char* end = nullptr;
            const long parsed = std::strtol(value.c_str(), &end, 10);
            // strtol leaves end at the first character it could not use, so "80a" is refused. A
            // number too large for long is clamped to the limit of long and fails the range test.
            if (value.empty() || *end != '\0' || parsed < 0 || parsed > 65535)
                return usage(("bad port " + value).c_str());
            port = static_cast<int>(parsed);
        } else if (flag == "--data") {
            dataDir = value;
        } else if (flag == "--answer") {
            // Flags apply in order: "--answer a --answer-en b" serves b for English, while the
            // reverse order serves a for both.
            answerKorean = answerEnglish = value;
        } else if (flag == "--answer-ko") {
            answerKorean = value;
        } else if (flag == "--answer-en") {
            answerEnglish = value;
        } else if (flag == "--pictures") {
            pictures = value;
        } else if (flag == "--reports") {
            reports = value;
        } else if (flag == "--web") {
            webDir = value;
        } else {
            return usage(("unknown flag " + flag).c_str());
        }
    }

    SampleService service;
    service.setDataDir(dataDir);
    service.setReportsFile(reports);
    service.setAnswerFiles(answerKorean, answerEnglish);
    service.setPicturesDir(pictures);
    // Checked before start(), so a wrong folder ends the program before a port is bound.
    if (!webDir.empty() && !service.serveFiles(webDir))
        return usage(("--web: not a folder: " + webDir).c_str());
    if (!service.start(port)) {
        std::fprintf(stderr, "sample-service: %s\n", service.lastError().c_str());
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("sample-service listening on %s (data %s)\n", service.baseUrl().c_str(), dataDir.c_str());
    // Piped output is normally buffered in full; without the flush, a parent process waiting for
    // the address chosen by "--port 0" would not see it.
    std::fflush(stdout);
    while (!stopRequested)
        ::pause();
    service.stop();
    return 0;
}
