// The game's script functions for the player's profile that the demo's
// scripts need, in their order of the first game table: "InitPlayer"() makes
// the car setup of "DATA\player.dat" the edited and the working setup,
// "SetPlayerName"(key) names the player's car model (the asset key the level
// loads), "SetDifficult"(on) sets the all-unlocked flag and reads the
// difficulty coefficients ("DATA\coeff.dat"). Without game data they do
// nothing.
#pragma once

struct luaL_Reg;

// Null-terminated table.
const luaL_Reg* ProfileScriptFunctions();
