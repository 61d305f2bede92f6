// The game's script functions for levels, races, missions and timers, in
// their order of the first game table (the race clocks, rounds and mission
// counters are in RaceScriptFunctions.h):
// "InitLevel"(name) makes a new level (deleting the one that exists) and
//   loads "Data\Levels\<name>.lvl"; a failed load leaves an empty level;
// "StartLevel"() and "StopLevel"() start and stop the level (stopping first
//   clears every particle and every shot in flight); "DeleteLevel"() deletes
//   it;
// "SetLevelTransportCount"(n) the game data's transport count;
// "LoadMissionInfo"(file) reads the mission "Data\Levels\<file>" (needs a
//   level, whose named sources place the enemy sources);
//   "GetCheckPointsCount"() and "GetCheckPointInfo"(index) -> values 2, 3, 4
//   and 1 of a checkpoint record (nothing for an index outside the records);
// "ShowCheckPoint"() shows the level's current checkpoint marker and points
//   the checkpoint pointer at it; "ChangeCheckpointPosition"(x, y) moves the
//   shown marker to (x, y, 0);
// "GetPlayerPosition"() (0, 0, 0 without a player), "StartLighting" (see
//   WeaponScriptFunctions.h), "GetLevelSize"(), "CheckVisible"(object),
//   "IsWeather"();
// "StopGlobalTimer"() stops the frame timer (the kernel drops it on its next
//   pass) and makes the frame time 0 at once;
// "StartGlobalTimer"() adds the frame timer to the kernel again.
// Without a level the level's functions do nothing or answer nothing.
#pragma once

struct luaL_Reg;

// Null-terminated table.
const luaL_Reg* LevelScriptFunctions();
