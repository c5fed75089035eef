#include "FuzzEnvironment.hpp"

#include "FuzzTarget.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/runtime/Clock.hpp"
#include "main/ProgramScenes.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#ifndef HABIT_ASSETS_DIR
#define HABIT_ASSETS_DIR "assets"
#endif

namespace fuzz {

namespace {
// Kept outside any std::string so the exit handler can still read it after static objects are gone.
char g_folder[4096];
void removeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}
} // namespace

const std::string& prepareEngine() {
    static const std::string dir = [] {
        // Port 1 on loopback is closed: every transfer fails at once, whatever address the input names.
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            ::setenv(name, "http://127.0.0.1:1", 1);
        ::unsetenv("no_proxy");
        ::unsetenv("NO_PROXY");
        std::string pattern = (std::filesystem::temp_directory_path() / "habitfuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            fail("cannot create a temporary folder");
        std::string folder = pattern + "/";
        engine::useWallClock(false);
        engine::FileUtils::shared().setAssetRoot(HABIT_ASSETS_DIR);
        engine::FileUtils::shared().setWritablePath(folder);
        engine::Settings::shared().load(folder + "settings.json");
        registerProgramScenes();
        // The folder goes when the process ends normally; a crashed run leaves it for inspection.
        std::snprintf(g_folder, sizeof g_folder, "%s", pattern.c_str());
        std::atexit(removeFolder);
        return folder;
    }();
    return dir;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        fail("cannot write the input file");
}

} // namespace fuzz
