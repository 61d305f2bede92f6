// The game's script functions for the shop, the car setup and the profile,
// in their order of the first game table. So far:
// "InitPlayer"(): the edited and the working car setup become the starting
//   setup of "DATA\player.dat" (all slots empty when it cannot be read).
#pragma once

struct luaL_Reg;

// Null-terminated table.
const luaL_Reg* GameDataScriptFunctions();
