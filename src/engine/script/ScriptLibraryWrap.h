// Wrapping functions of a standard library table: a wrapper checks the
// arguments, then calls the library's own function, which it holds as its
// first upvalue. Used by the script sandbox and the script file access.
#pragma once

#include <lua.hpp>

// Calls the wrapped function (upvalue 1) with the current arguments and
// answers its results.
inline int CallWrapped(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// Replaces table[name] (the table at the top of the stack) with a wrapper
// holding the original function; a name the library lacks stays absent.
inline void WrapLibraryFunction(lua_State* L, const char* name, lua_CFunction wrapper) {
  lua_getfield(L, -1, name);
  if (!lua_iscfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_pushcclosure(L, wrapper, 1);
  lua_setfield(L, -2, name);
}

// Removes table[name] (the table at the top of the stack).
inline void DropLibraryFunction(lua_State* L, const char* name) {
  lua_pushnil(L);
  lua_setfield(L, -2, name);
}
