// Runs before the program: mounts the writable folder (/data) on the browser's IndexedDB (IDBFS) and
// loads what earlier visits saved, so main() finds the settings and the picture cache as files. Without
// IndexedDB (some private windows and embedded web views), or when it refuses to open, the folder is
// kept in memory for this visit only: logged once, nothing said to the child, the game plays as on a
// first launch.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir("/data");
  function forThisVisit(why) {
    Module.habitStorageForVisit = true;
    console.warn("habitgame: storage for this visit only (" + why + ")");
  }
  var available = false;
  try {
    available = typeof indexedDB !== "undefined" && !!indexedDB;
  } catch (error) {
    // Reading indexedDB itself can throw (a sandboxed frame).
  }
  if (!available) {
    forThisVisit("no IndexedDB");
    return;
  }
  FS.mount(IDBFS, {}, "/data");
  addRunDependency("habit-storage");
  FS.syncfs(true, function (error) {
    if (error) {
      // Whatever part arrived is dropped: the visit starts from an empty folder of its own.
      FS.unmount("/data");
      forThisVisit("IndexedDB refused: " + error);
    } else {
      console.log("habitgame: storage loaded");
    }
    removeRunDependency("habit-storage");
  });
});
