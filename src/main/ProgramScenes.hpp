#pragma once

// Fills the scene factory with the program's scenes: the main menu and the consent scene of menu/, the habit
// game of game/. Every entry point that runs scenes calls it once before the first scene starts (the
// program, the tests' harness, the benchmarks, the fuzz targets); calling it again changes nothing.
void registerProgramScenes();
