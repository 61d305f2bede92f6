#include "engine/ScriptFileAccess.h"

#include <lua.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "engine/ScriptLibraryWrap.h"
#include "engine/ScriptSandbox.h"
#include "engine/ScriptValues.h"
#include "platform/PathResolver.h"

namespace {

enum class Access {
  kRead,   // an existing file
  kWrite,  // a file to create or replace
  kEntry,  // a file or directory to remove or rename
};

// The disk path for a script's path, or nothing when it leaves the game folder,
// by its spelling or through a link. A path with no match on the disk keeps
// its spelling with "/", so that the library reports it missing in its usual
// way.
std::optional<std::string> ConfinedDiskPath(const char* path, Access access) {
  if (!IsDataPathAllowed(path)) {
    return std::nullopt;
  }
  std::optional<std::string> disk;
  switch (access) {
    case Access::kRead:
      disk = ResolvePathForReading(path);
      break;
    case Access::kWrite:
      disk = ResolvePathForWriting(path);
      break;
    case Access::kEntry:
      disk = ResolvePathForReading(path);
      if (!disk) {
        disk = ResolveDirectory(path);
      }
      break;
  }
  if (!disk) {
    disk = path;
    std::replace(disk->begin(), disk->end(), '\\', '/');
  }
  const LinkScope scope = access == Access::kEntry ? LinkScope::Entry : LinkScope::Target;
  if (!StaysBelowCurrentDirectory(*disk, scope)) {
    return std::nullopt;
  }
  return disk;
}

enum class Replaced { kDone, kRefused, kFailed };

// Replaces the string argument at index with its disk path. kRefused (argument
// untouched) when the path leaves the game folder; kFailed with the error on
// top when the push failed. The caller raises either with PathError.
Replaced ReplacePath(lua_State* L, int index, Access access) {
  const char* path = luaL_checkstring(L, index);
  int pushed = 0;
  {
    const std::optional<std::string> disk = ConfinedDiskPath(path, access);
    if (!disk) {
      return Replaced::kRefused;
    }
    pushed = ScriptPushString(L, *disk);
  }
  if (pushed < 0) {
    return Replaced::kFailed;
  }
  lua_replace(L, index);
  return Replaced::kDone;
}

int PathError(lua_State* L, int index, Replaced result) {
  if (result == Replaced::kFailed) {
    return lua_error(L);
  }
  return luaL_error(L, "%s: only files inside the game folder can be used", lua_tostring(L, index));
}

// Checks the path argument at index, then calls the library's function.
int CallWithPath(lua_State* L, int index, Access access) {
  const Replaced result = ReplacePath(L, index, access);
  return result == Replaced::kDone ? CallWrapped(L) : PathError(L, index, result);
}

bool HasPath(lua_State* L, int index) {
  return !lua_isnoneornil(L, index);
}

int Open(lua_State* L) {
  const char* mode = luaL_optstring(L, 2, "r");
  const bool creates = std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr;
  return CallWithPath(L, 1, creates ? Access::kWrite : Access::kRead);
}

// io.lines: no argument means standard input, as before.
int Lines(lua_State* L) {
  return HasPath(L, 1) ? CallWithPath(L, 1, Access::kRead) : CallWrapped(L);
}

// io.input and io.output take a file name or an open file.
int InputOrOutput(lua_State* L, Access access) {
  return lua_type(L, 1) == LUA_TSTRING ? CallWithPath(L, 1, access) : CallWrapped(L);
}
int Input(lua_State* L) {
  return InputOrOutput(L, Access::kRead);
}
int Output(lua_State* L) {
  return InputOrOutput(L, Access::kWrite);
}

int Remove(lua_State* L) {
  return CallWithPath(L, 1, Access::kEntry);
}

int Rename(lua_State* L) {
  Replaced result = ReplacePath(L, 1, Access::kEntry);
  if (result != Replaced::kDone) {
    return PathError(L, 1, result);
  }
  return CallWithPath(L, 2, Access::kEntry);
}

// Called in protected mode with an open file: pushes its bytes and whether
// they were all read.
int ReadWholeFile(lua_State* L) {
  auto* file = static_cast<std::FILE*>(ScriptJobData(L));
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  size_t count = 0;
  do {
    char* piece = luaL_prepbuffer(&buffer);
    count = std::fread(piece, 1, LUAL_BUFFERSIZE, file);
    luaL_addsize(&buffer, count);
  } while (count == LUAL_BUFFERSIZE);
  luaL_pushresult(&buffer);
  lua_pushboolean(L, std::ferror(file) == 0);
  return 2;
}

// Compiles the text on top of the stack, checked with CheckScriptText and a
// first line starting with "#" skipped as luaL_loadfile does: pushes the
// function and answers 0, or pushes the message and answers LUA_ERRSYNTAX.
int CompileText(lua_State* L, const char* shownName, const char* chunkName) {
  size_t size = 0;
  const char* text = lua_tolstring(L, -1, &size);
  std::string_view body(text, size);
  const char* refusal = CheckScriptText(body);
  if (!refusal && body.starts_with('#')) {
    // Lua keeps the line end so that line numbers stay; what follows it is
    // checked as a chunk of its own.
    const size_t end = body.find('\n');
    body.remove_prefix(end == std::string_view::npos ? body.size() : end);
    std::string_view rest = body.substr(body.empty() ? 0 : 1);
    refusal = CheckScriptText(rest);
  }
  if (refusal) {
    lua_pushfstring(L, "%s: %s", shownName, refusal);
    return LUA_ERRSYNTAX;
  }
  return luaL_loadbuffer(L, body.data(), body.size(), chunkName);
}

// Reads and compiles a text file (standard input when the path is null) as
// luaL_loadfile does, with CompileText: pushes the function and answers 0, or
// pushes the message and answers a Lua error code. Memory errors are raised.
int LoadTextFile(lua_State* L, const char* diskPath) {
  if (diskPath) {
    lua_pushfstring(L, "@%s", diskPath);
  } else {
    lua_pushliteral(L, "=stdin");
  }
  const int nameIndex = lua_gettop(L);
  const char* shownName = lua_tostring(L, nameIndex) + 1;
  std::FILE* file = diskPath ? std::fopen(diskPath, "rb") : stdin;
  if (!file) {
    const int error = errno;
    lua_pop(L, 1);
    lua_pushfstring(L, "cannot open %s: %s", diskPath, std::strerror(error));
    return LUA_ERRFILE;
  }
  // Nothing can fail between the open and the close but the protected read.
  const int results = ScriptRunProtected(L, ReadWholeFile, file);
  if (diskPath) {
    std::fclose(file);
  }
  if (results < 0) {
    return lua_error(L);
  }
  const bool read = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  int result = LUA_ERRFILE;
  if (!read) {
    lua_pushfstring(L, "cannot read %s", shownName);
  } else {
    result = CompileText(L, shownName, lua_tostring(L, nameIndex));
  }
  // Drop the name and the text under the result.
  lua_replace(L, nameIndex);
  lua_settop(L, nameIndex);
  return result;
}

// loadfile([path]): the function, or nil and the message.
int LoadFile(lua_State* L) {
  const Replaced result = HasPath(L, 1) ? ReplacePath(L, 1, Access::kRead) : Replaced::kDone;
  if (result != Replaced::kDone) {
    return PathError(L, 1, result);
  }
  if (LoadTextFile(L, HasPath(L, 1) ? lua_tostring(L, 1) : nullptr) != 0) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  return 1;
}

// dofile([path]): runs the file and answers what it returns.
int DoFile(lua_State* L) {
  const Replaced result = HasPath(L, 1) ? ReplacePath(L, 1, Access::kRead) : Replaced::kDone;
  if (result != Replaced::kDone) {
    return PathError(L, 1, result);
  }
  const int base = lua_gettop(L);
  if (LoadTextFile(L, HasPath(L, 1) ? lua_tostring(L, 1) : nullptr) != 0) {
    return lua_error(L);
  }
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - base;
}

void SetFunction(lua_State* L, const char* name, lua_CFunction function) {
  lua_pushcfunction(L, function);
  lua_setfield(L, -2, name);
}

}  // namespace

void ConfineScriptFiles(lua_State* L) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  SetFunction(L, "dofile", DoFile);
  SetFunction(L, "loadfile", LoadFile);
  lua_pop(L, 1);

  lua_getglobal(L, LUA_IOLIBNAME);
  WrapLibraryFunction(L, "open", Open);
  WrapLibraryFunction(L, "lines", Lines);
  WrapLibraryFunction(L, "input", Input);
  WrapLibraryFunction(L, "output", Output);
  DropLibraryFunction(L, "popen");
  DropLibraryFunction(L, "tmpfile");
  lua_pop(L, 1);

  lua_getglobal(L, LUA_OSLIBNAME);
  WrapLibraryFunction(L, "remove", Remove);
  WrapLibraryFunction(L, "rename", Rename);
  DropLibraryFunction(L, "execute");
  DropLibraryFunction(L, "tmpname");
  lua_pop(L, 1);
}
