// Keeps scripts inside the game folder: the file functions of the io and os
// libraries, dofile and loadfile take their paths through the path resolver
// (relative to the game folder, any case, "\" or "/"). An absolute path, a
// ".." component, or a path that a symbolic link leads out of the folder is a
// script error. dofile and loadfile compile text only (CheckScriptText), a
// UTF-8 byte-order mark skipped. os.execute, os.tmpname, io.popen and
// io.tmpfile are removed.
#pragma once

struct lua_State;

// Call after the base, io and os libraries are open.
void ConfineScriptFiles(lua_State* L);
