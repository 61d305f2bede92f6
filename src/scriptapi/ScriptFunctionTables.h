// The tables of native script functions and the order they are registered in.
//
// Every script state gets "Update", then the engine table, then the first
// game table, then the second game table (CPScriptManager's slots kEngine,
// kFirstGame, kSecondGame); a name bound again later replaces the earlier
// binding, so the second table's function of a name wins over the first's.
//
// The engine table holds the engine's functions in their fixed order: those
// of engine/script/EngineScriptFunctions.h (which the script host also registers by
// itself), the object functions of ObjectScriptFunctions.h and "PlayMusic".
// Each game table is an ordered list of topic tables, one per file of this
// folder; a new game function goes into its topic's table at its place, and a
// new topic table into the list at its topic's place:
//   first game table: player, vehicles, weapons and objects
//   (VehicleScriptFunctions), the computer cars and the track line
//   (AIScriptFunctions), interface screens (InterfaceScriptFunctions),
//   the in-game panel (PanelScriptFunctions),
//   cameras, view, light and blur (CameraScriptFunctions), sounds, music and
//   key bindings (SoundScriptFunctions), levels, races and timers
//   (LevelScriptFunctions), the player's profile (ProfileScriptFunctions),
//   then the names bound to the shared no-operation function
//   ("SetBrightness", "DumpAIInfo", "DrawArrow");
//   second game table: interface screens ("SetCursor", "GetWindowPosition",
//   which replace the first table's names), then the video names bound to
//   the no-operation function ("PlayVideo", "PlayVideoNoSound", "PlayVideo1",
//   "StopVideo", "StopVideo1").
#pragma once

#include <vector>

#include "engine/script/PScriptManager.h"

struct luaL_Reg;

// Null-terminated; every engine function in the engine table's order.
const luaL_Reg* EngineScriptTable();
// The topic tables of each game table, in registration order.
const std::vector<const luaL_Reg*>& FirstGameScriptTables();
const std::vector<const luaL_Reg*>& SecondGameScriptTables();

// Adds the three tables to the manager's slots; states created afterwards see
// them.
void InstallScriptFunctionTables(CPScriptManager& manager);
