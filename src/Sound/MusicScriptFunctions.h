// The engine's script function that starts music, registered with the engine's
// own functions (CPScriptManager::AddFunctionTable, slot kEngine):
// "PlayMusic"(track name) readies "Data\Music\<name>" looping; it starts at the
// music task's next update. A missing or non-string name does nothing.
#pragma once

struct luaL_Reg;

// Null-terminated table.
const luaL_Reg* MusicScriptFunctions();
