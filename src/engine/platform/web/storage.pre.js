// Runs before the program: mounts the writable folder (/data) on the browser's IndexedDB (IDBFS) and
// loads what earlier visits saved, so main() finds the settings and the picture cache as files. Without
// IndexedDB (a private window that refuses it) the folder still works for this visit and is logged.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir("/data");
  FS.mount(IDBFS, {}, "/data");
  addRunDependency("habit-storage");
  FS.syncfs(true, function (error) {
    if (error) console.error("habitgame: saved storage not loaded: " + error);
    else console.log("habitgame: storage loaded");
    removeRunDependency("habit-storage");
  });
});
