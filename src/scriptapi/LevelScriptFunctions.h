// The game's script functions for levels, races, missions and timers, in
// their order of the first game table. So far:
// "InitLevel"(name) makes a new level (deleting the one that exists) and
//   loads "Data\Levels\<name>.lvl"; a failed load leaves an empty level;
// "StartLevel"() and "StopLevel"() start and stop the level (stopping first
//   clears every particle and every shot in flight); "DeleteLevel"() deletes
//   it. Without a level they do nothing;
// "StartLighting" (see WeaponScriptFunctions.h);
// "StopGlobalTimer"() stops the frame timer (the kernel drops it on its next
//   pass) and makes the frame time 0 at once;
// "StartGlobalTimer"() adds the frame timer to the kernel again.
#pragma once

struct luaL_Reg;

// Null-terminated table.
const luaL_Reg* LevelScriptFunctions();
