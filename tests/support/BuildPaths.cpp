/*
 * Returns each path from the macro the build defines when compiling this one source.
 */
#include "support/BuildPaths.h"

const char* BuiltGameDir() {
  return MUD_BUILT_GAME_DIR;
}

const char* BuiltProgram() {
  return MUD_BUILT_PROGRAM;
}

const char* SourceDataDir() {
  return MUD_SOURCE_DATA_DIR;
}

const char* BuiltHeapBallast() {
  return MUD_BUILT_HEAP_BALLAST;
}
