// Keeps scripts inside the game folder: the file functions of the io and os
// libraries, dofile and loadfile take their paths through the path resolver
// (relative to the game folder, any case, "\" or "/"); an absolute path or a
// ".." component is a script error. os.execute and io.popen are removed.
#pragma once

struct lua_State;

// Call after the base, io and os libraries are open.
void ConfineScriptFiles(lua_State* L);
