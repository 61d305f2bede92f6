// The game's script functions for the player, the vehicles, the weapons and
// scene objects, in their order of the first game table. So far:
// "SetTemp"(scale) sets the global time scale, "GetTemp"() answers it (no
// level needed); "DrawLine"(x1, y1, z1, x2, y2, z2) adds an opaque red line
// to the frame.
#pragma once

struct luaL_Reg;

// Null-terminated table.
const luaL_Reg* VehicleScriptFunctions();
