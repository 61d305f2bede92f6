// Object handles as scripts see them: light userdata, or in text the handle's
// value in decimal. A handle carries the object's serial (GetObjectHandle),
// never its address, so a handle to a deleted object names nothing for ever.
// Every handle a script passes in is made, read and looked up here and
// nowhere else, so that what a handle carries and how it is checked is
// decided in one place.
#pragma once

#include <lua.hpp>

#include <string>

#include "engine/PObject.h"

// The handle argument at `index` as it is, unchecked; null when the argument
// is no userdata.
const void* ScriptHandle(lua_State* L, int index);
// Pushes a handle value as light userdata (a null handle for null, not nil).
void PushHandle(lua_State* L, const void* handle);
// Pushes the handle of an object.
void PushObjectHandle(lua_State* L, const CPObject* object);

// "%llu" of the handle; "0" for null.
std::string HandleToString(const void* handle);
// Pushes HandleToString's text (with no C++ object alive while it pushes).
void PushHandleText(lua_State* L, const void* handle);
// Leading decimal digits read with strtoull; 0 (null) when there are none.
const void* StringToHandle(const std::string& text);

// The one lookup of a handle: the live object it names, or null when it names
// none (null, stale, or never an object).
CPObject* FindHandleObject(const void* handle);

// The live object of class T that a handle argument names; null when the
// argument is no userdata, or its object is gone or of another class.
template <class T>
T* ScriptObject(lua_State* L, int index) {
  return dynamic_cast<T*>(FindHandleObject(ScriptHandle(L, index)));
}
