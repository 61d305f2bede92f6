// Run by ScriptCallRecordTest in a process of its own, with or without
// MUD_SCRIPT_CALLS_FILE: registers four natives, calls three of them from a
// script (one twice, one that yields from a coroutine, one that raises an
// argument error) and ends with status 0 when each behaved as a native
// registered without the record does.
#include <lua.hpp>

#include <cstdio>

#include "engine/script/ScriptCallRecord.h"
#include "engine/script/ScriptValues.h"

namespace {

int Twice(lua_State* L) {
  lua_pushnumber(L, 2 * ScriptCheckNumber(L, 1));
  return 1;
}

int Pause(lua_State* L) {
  return lua_yield(L, 0);
}

int Refuse(lua_State* L) {
  return ScriptArgError(L, 1, "refused");
}

int Never(lua_State*) {
  return 0;
}

const char kScript[] =
    "assert(Twice(2) == 4 and Twice(3) == 6)\n"
    "local co = coroutine.create(function() Pause() return 'resumed' end)\n"
    "assert(coroutine.resume(co) and coroutine.status(co) == 'suspended')\n"
    "local _, value = coroutine.resume(co)\n"
    "assert(value == 'resumed')\n"
    "local ok, message = pcall(Refuse)\n"
    "assert(not ok and message == \"bad argument #1 to 'Refuse' (refused)\")\n";

// The global is the function: itself without the record, wrapped with it.
bool Bound(lua_State* L, const char* name, lua_CFunction function) {
  lua_getglobal(L, name);
  const bool bound = RegisteredScriptFunction(L, -1) == function &&
                     (lua_tocfunction(L, -1) == function) != ScriptCallsRecorded();
  lua_pop(L, 1);
  return bound;
}

}  // namespace

int main() {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  const luaL_Reg natives[] = {
      {"Twice", Twice}, {"Pause", Pause}, {"Refuse", Refuse}, {"Never", Never}};
  for (const luaL_Reg& native : natives) {
    RegisterScriptFunction(L, native.name, native.func);
  }
  int status = 0;
  for (const luaL_Reg& native : natives) {
    if (!Bound(L, native.name, native.func)) {
      std::fprintf(stderr, "%s is not bound to its function\n", native.name);
      status = 1;
    }
  }
  if (luaL_dostring(L, kScript) != 0) {
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    status = 1;
  }
  lua_close(L);
  return status;
}
