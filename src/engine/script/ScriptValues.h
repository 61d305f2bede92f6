// Reading script arguments and pushing results in native script functions.
//
// Lua raises errors with longjmp, which skips C++ destructors: read every
// checked argument before creating objects that own memory, and push what
// such objects hold only under protection: a native's results through
// CScriptResults and ScriptNative (engine/script/ScriptResults.h), or strings the
// caller holds through ScriptPushStrings. Both hand a failure back, so that
// the objects go before the error is raised (lua_error). A push can fail even
// for a short string: the state's allocation limit may be reached.
// Handle arguments are read only through engine/ObjectHandle.h (ScriptObject).
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/ObjectHandle.h"

// Registers a native function as a global, its name kept beside it so that
// argument errors name it even when it is called through pcall or under
// another name. Its calls can be recorded (engine/script/ScriptCallRecord.h).
void RegisterScriptFunction(lua_State* L, const char* name, lua_CFunction function);

// "bad argument #<index> to '<name>' (<message>)", named after the running
// native function's registered name (as luaL_argerror names it otherwise).
int ScriptArgError(lua_State* L, int index, const char* message);
// The string argument (a number is converted, as luaL_checklstring does); an
// argument error otherwise.
const char* ScriptCheckString(lua_State* L, int index, size_t* size = nullptr);
// The number argument (a numeric string is converted); an argument error
// otherwise.
lua_Number ScriptCheckNumber(lua_State* L, int index);

// Makes ScriptRunProtected's runner; called once when a state is built, in
// protected mode.
void InstallScriptRunner(lua_State* L);
// Runs function(L) in protected mode, starting it without allocating anything
// (so that it cannot fail before the function runs), with `data` for
// ScriptJobData. Its results are left on the stack. Returns their count, or -1
// with the error value on top.
int ScriptRunProtected(lua_State* L, lua_CFunction function, void* data);
// In a function run by ScriptRunProtected or lua_cpcall, before it changes its
// first stack slot: the data it was run with. The data never reaches a script.
void* ScriptJobData(lua_State* L);

// Pushes copies of the strings as results, under ScriptRunProtected. Returns
// how many were pushed, or -1 with the error value on top of the stack (out
// of memory, or more results than the stack takes, reported with `tooMany`);
// then the caller lets its C++ objects go and raises it with lua_error.
int ScriptPushStrings(lua_State* L, const std::vector<std::string>& strings,
                      const char* tooMany = "too many results");
int ScriptPushString(lua_State* L, const std::string& text);
