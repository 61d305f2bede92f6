// The engine's own script functions, registered into every script state before
// the game's tables (see CPScriptManager::AddFunctionTable).
#pragma once

struct luaL_Reg;

// Null-terminated table, in registration order.
const luaL_Reg* EngineScriptFunctions();
