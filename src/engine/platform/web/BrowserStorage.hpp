#pragma once

#include <string>

namespace engine {

// The writable directory of the browser build: a folder of emscripten's file system kept in the browser's
// IndexedDB (IDBFS). The page mounts it and loads it from IndexedDB before the program starts
// (web/storage.pre.js); from then on the program reads and writes it as a plain folder, with the same
// atomic-write and damaged-file rules as on the desktop. Every committed atomic write marks the folder
// dirty; persistPending (once a frame) copies it to IndexedDB, one sync at a time, so a file written while
// a sync runs is carried by the next one.
class BrowserStorage {
public:
    // The mounted folder ("/data/").
    static std::string directory();
    // Marks the folder dirty after each atomic write from now on.
    static void watchWrites();
    // Starts a sync to IndexedDB when something was written and no sync runs.
    static void persistPending();
};

} // namespace engine
