// Reading script arguments in native script functions.
//
// Lua raises errors with longjmp, which skips C++ destructors: read every
// checked argument (luaL_check*) before creating objects that own memory, and
// raise errors only after such objects are gone.
// Handle arguments are read only through engine/ObjectHandle.h (ScriptObject).
#pragma once

#include <lua.hpp>

#include "engine/ObjectHandle.h"
