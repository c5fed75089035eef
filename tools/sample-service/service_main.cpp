// The sample service as a stand-alone server:
//   sample-service [--port N] [--data DIR] [--reports FILE] [--web DIR]
// --web DIR also serves the files of DIR (the web build's page) from the same origin.
// --port 0 (the default 2021 is the service's usual port) picks a free port; the chosen address is printed.
#include "sample-service/SampleService.hpp"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) {
    stopRequested = 1;
}

// The assets folder beside the binary or its build tree, else the source tree's.
std::string defaultDataDir() {
    char exe[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, static_cast<std::size_t>(n));
        dir = dir.substr(0, dir.rfind('/'));
        for (const std::string& candidate : {dir + "/assets", dir + "/../assets"}) {
            const std::string data = SampleService::dataDirBelow(candidate);
            if (::access((data + "/startup.json").c_str(), R_OK) == 0)
                return data;
        }
    }
#ifdef HABIT_SOURCE_ASSETS_DIR
    return SampleService::dataDirBelow(HABIT_SOURCE_ASSETS_DIR);
#else
    return SampleService::dataDirBelow("assets");
#endif
}

int usage(const char* message) {
    std::fprintf(
        stderr,
        "sample-service: %s\nusage: sample-service [--port N] [--data DIR] [--reports FILE] [--web DIR]\n",
        message);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int port = 2021;
    std::string dataDir = defaultDataDir();
    std::string reports;
    std::string webDir;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc)
            return usage(("missing value after " + flag).c_str());
        const std::string value = argv[++i];
        if (flag == "--port") {
            char* end = nullptr;
            const long parsed = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || parsed < 0 || parsed > 65535)
                return usage(("bad port " + value).c_str());
            port = static_cast<int>(parsed);
        } else if (flag == "--data") {
            dataDir = value;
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
    if (!webDir.empty() && !service.serveFiles(webDir))
        return usage(("--web: not a folder: " + webDir).c_str());
    if (!service.start(port)) {
        std::fprintf(stderr, "sample-service: %s\n", service.lastError().c_str());
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("sample-service listening on %s (data %s)\n", service.baseUrl().c_str(), dataDir.c_str());
    std::fflush(stdout);
    while (!stopRequested)
        ::pause();
    service.stop();
    return 0;
}
