// Reading script arguments in native script functions.
//
// Lua raises errors with longjmp, which skips C++ destructors: read every
// checked argument (luaL_check*) before creating objects that own memory, and
// raise errors only after such objects are gone.
#pragma once

#include <lua.hpp>

#include "engine/PObject.h"

// The live object of class T that a handle argument names; null when the
// argument is no userdata, or its object is gone or of another class.
template <class T>
T* ScriptObject(lua_State* L, int index) {
  return FindLiveObject<T>(lua_touserdata(L, index));
}
