// Where the build put the game directory and where the sources keep the demo
// data, for tests and benchmarks. The paths are compiled into one small
// library rather than into every test file, so that the test files' objects
// are the same in every checkout and come from the compiler cache.
#pragma once

// build/game: the program, the launcher and the built "Data".
const char* BuiltGameDir();
// The game program in build/game.
const char* BuiltProgram();
// data/ of the sources: the text sources of the demo data.
const char* SourceDataDir();
// The library a run preloads to lay its heap out otherwise (heap_ballast.c).
const char* BuiltHeapBallast();
