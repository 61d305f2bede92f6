// The game's script functions for interface screens, windows, texts, fonts
// and edit boxes, in their order of the first game table. So far:
// "InitWarning"(percent) draws the loading screen at that percentage (the
// number truncated).
#pragma once

struct luaL_Reg;

// Null-terminated table.
const luaL_Reg* InterfaceScriptFunctions();
