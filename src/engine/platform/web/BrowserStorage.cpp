#include "engine/platform/web/BrowserStorage.hpp"

#include "engine/assets/FileUtils.hpp"

#include <emscripten/emscripten.h>

// True when a sync was started (or none is needed: storage for this visit only). The page logs the outcome
// ("habitgame: storage saved" or the error), and keeps one sync at a time: while one runs this answers
// false and the folder stays dirty.
EM_JS(int, habit_storage_sync, (), {
    if (Module.habitStorageForVisit)
        return 1;
    if (Module.habitSyncRunning)
        return 0;
    Module.habitSyncRunning = true;
    FS.syncfs(
        false, function(error) {
            Module.habitSyncRunning = false;
            if (error)
                console.error("habitgame: storage not saved: " + error);
            else
                console.log("habitgame: storage saved");
        });
    return 1;
});

namespace engine {

namespace {

bool g_dirty = false;

} // namespace

std::string BrowserStorage::directory() {
    return "/data/";
}

void BrowserStorage::watchWrites() {
    setAtomicWriteHook([](const std::string&) { g_dirty = true; });
}

void BrowserStorage::persistPending() {
    if (g_dirty && habit_storage_sync())
        g_dirty = false;
}

} // namespace engine
