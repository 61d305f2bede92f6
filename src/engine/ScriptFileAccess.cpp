#include "engine/ScriptFileAccess.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "platform/PathResolver.h"

namespace {

enum class Access { kRead, kWrite, kReadOrDirectory };

// The disk path for a script's path; a path with no match on the disk keeps its
// spelling with "/" so that the library reports it missing in its usual way.
std::string DiskPath(const char* path, Access access) {
  std::optional<std::string> resolved;
  switch (access) {
    case Access::kRead:
      resolved = ResolvePathForReading(path);
      break;
    case Access::kWrite:
      resolved = ResolvePathForWriting(path);
      break;
    case Access::kReadOrDirectory:
      resolved = ResolvePathForReading(path);
      if (!resolved) {
        resolved = ResolveDirectory(path);
      }
      break;
  }
  if (resolved) {
    return *resolved;
  }
  std::string spelled(path);
  std::replace(spelled.begin(), spelled.end(), '\\', '/');
  return spelled;
}

// Replaces the string argument at index with its disk path. False (argument
// untouched) when the path leaves the game folder; the caller raises the error
// once no C++ object is alive (Lua errors skip destructors).
bool ReplacePath(lua_State* L, int index, Access access) {
  const char* path = luaL_checkstring(L, index);
  if (!IsDataPathAllowed(path)) {
    return false;
  }
  {
    const std::string disk = DiskPath(path, access);
    lua_pushlstring(L, disk.data(), disk.size());
  }
  lua_replace(L, index);
  return true;
}

int Refuse(lua_State* L, int index) {
  return luaL_error(L, "%s: only files inside the game folder can be used", lua_tostring(L, index));
}

// Calls the wrapped library function (upvalue 1) with the current arguments.
int CallOriginal(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

bool HasPath(lua_State* L, int index) {
  return !lua_isnoneornil(L, index);
}

int Open(lua_State* L) {
  const char* mode = luaL_optstring(L, 2, "r");
  const bool creates = std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr;
  if (!ReplacePath(L, 1, creates ? Access::kWrite : Access::kRead)) {
    return Refuse(L, 1);
  }
  return CallOriginal(L);
}

// Functions whose optional first argument names a file to read (no argument
// means standard input, as before).
int ReadFirst(lua_State* L) {
  if (HasPath(L, 1) && !ReplacePath(L, 1, Access::kRead)) {
    return Refuse(L, 1);
  }
  return CallOriginal(L);
}

// io.input and io.output take a file name or an open file.
int InputOrOutput(lua_State* L, Access access) {
  if (lua_type(L, 1) == LUA_TSTRING && !ReplacePath(L, 1, access)) {
    return Refuse(L, 1);
  }
  return CallOriginal(L);
}
int Input(lua_State* L) {
  return InputOrOutput(L, Access::kRead);
}
int Output(lua_State* L) {
  return InputOrOutput(L, Access::kWrite);
}

int Remove(lua_State* L) {
  if (!ReplacePath(L, 1, Access::kReadOrDirectory)) {
    return Refuse(L, 1);
  }
  return CallOriginal(L);
}

int Rename(lua_State* L) {
  if (!ReplacePath(L, 1, Access::kReadOrDirectory)) {
    return Refuse(L, 1);
  }
  if (!ReplacePath(L, 2, Access::kWrite)) {
    return Refuse(L, 2);
  }
  return CallOriginal(L);
}

// Replaces table[name] (the table at the top of the stack) with a wrapper
// holding the original function.
void Wrap(lua_State* L, const char* name, lua_CFunction wrapper) {
  lua_getfield(L, -1, name);
  lua_pushcclosure(L, wrapper, 1);
  lua_setfield(L, -2, name);
}

void Drop(lua_State* L, const char* name) {
  lua_pushnil(L);
  lua_setfield(L, -2, name);
}

}  // namespace

void ConfineScriptFiles(lua_State* L) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  Wrap(L, "dofile", ReadFirst);
  Wrap(L, "loadfile", ReadFirst);
  lua_pop(L, 1);

  lua_getglobal(L, LUA_IOLIBNAME);
  Wrap(L, "open", Open);
  Wrap(L, "lines", ReadFirst);
  Wrap(L, "input", Input);
  Wrap(L, "output", Output);
  Drop(L, "popen");
  lua_pop(L, 1);

  lua_getglobal(L, LUA_OSLIBNAME);
  Wrap(L, "remove", Remove);
  Wrap(L, "rename", Rename);
  Drop(L, "execute");
  lua_pop(L, 1);
}
