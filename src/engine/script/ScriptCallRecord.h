// Test hook: with MUD_SCRIPT_CALLS_FILE=<file> set, the name of each native
// function registered through RegisterScriptFunction is appended to the file,
// one line, the first time a script of this process calls it. The file may be
// shared by processes running side by side: each name is one append. Without
// the variable a native is registered as itself and costs nothing more.
#pragma once

#include <lua.hpp>

// Whether calls are recorded in this process (the variable is read once).
bool ScriptCallsRecorded();
// Pushes the closure RegisterScriptFunction binds: the function with its
// name as the first upvalue, wrapped by the recorder when calls are recorded.
void PushRegisteredScriptFunction(lua_State* L, const char* name, lua_CFunction function);
// The native function a registered closure at `index` runs (null for a value
// that is no C function), whether the recorder wraps it or not.
lua_CFunction RegisteredScriptFunction(lua_State* L, int index);
