#include "engine/script/ScriptSandbox.h"

#include <lua.hpp>

#include <cstring>

#include "engine/script/ScriptLibraryWrap.h"
#include "platform/Utf8.h"

namespace {

const char kBinaryRefusal[] = "precompiled chunks are not loaded: a script must be text";
const char kUtf16Refusal[] = "the script is UTF-16 text: save it as UTF-8";

// Runs the library's function (upvalue 1) in this call's own frame, so that its
// errors name it as the script called it. Only for functions that use no
// upvalues or environment of their own (those of the string and base
// libraries wrapped here).
int RunWrappedHere(lua_State* L) {
  return lua_tocfunction(L, lua_upvalueindex(1))(L);
}

// Refuses a pattern (argument 2) longer than kMaxPatternBytes. string.find
// matches plainly, without the recursive matcher, when its fourth argument is
// true or the pattern has none of the characters Lua's matcher treats as
// special; such a search is not bounded.
void CheckPattern(lua_State* L, bool find) {
  size_t size = 0;
  const char* pattern = lua_tolstring(L, 2, &size);
  if (!pattern || size <= kMaxPatternBytes) {
    return;
  }
  if (find && (lua_toboolean(L, 4) || std::strpbrk(pattern, "^$*+?.([%-") == nullptr)) {
    return;
  }
  luaL_argerror(L, 2,
                lua_pushfstring(L, "pattern of %d bytes, longer than %d", static_cast<int>(size),
                                static_cast<int>(kMaxPatternBytes)));
}

int Find(lua_State* L) {
  CheckPattern(L, true);
  return RunWrappedHere(L);
}

int MatchOrReplace(lua_State* L) {
  CheckPattern(L, false);
  return RunWrappedHere(L);
}

bool IsBinary(lua_State* L, int index) {
  size_t size = 0;
  const char* text = lua_tolstring(L, index, &size);
  return text && size > 0 && text[0] == LUA_SIGNATURE[0];
}

// loadstring(text [, name]): a refused text gives nil and the reason, as a
// syntax error does.
int LoadString(lua_State* L) {
  size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  std::string_view body(text, size);
  if (const char* refusal = CheckScriptText(body)) {
    lua_pushnil(L);
    lua_pushstring(L, refusal);
    return 2;
  }
  if (body.size() != size) {
    lua_pushlstring(L, body.data(), body.size());
    lua_replace(L, 1);
  }
  return RunWrappedHere(L);
}

// The reader handed to load: calls the script's reader (upvalue 1) and refuses
// a first piece that starts a precompiled chunk; upvalue 2 turns true once a
// piece with text went through.
int CheckedPiece(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_call(L, 0, 1);
  if (!lua_toboolean(L, lua_upvalueindex(2)) && lua_type(L, -1) == LUA_TSTRING &&
      lua_objlen(L, -1) > 0) {
    if (IsBinary(L, -1)) {
      return luaL_error(L, "%s", kBinaryRefusal);
    }
    lua_pushboolean(L, 1);
    lua_replace(L, lua_upvalueindex(2));
  }
  return 1;
}

// load(reader [, name]).
int Load(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_pushvalue(L, 1);
  lua_pushboolean(L, 0);
  lua_pushcclosure(L, CheckedPiece, 2);
  lua_replace(L, 1);
  return RunWrappedHere(L);
}

void DropGlobal(lua_State* L, const char* name) {
  lua_pushnil(L);
  lua_setglobal(L, name);
}

}  // namespace

const char* CheckScriptText(std::string_view& text) {
  const TextStart start = ExamineTextStart(text.data(), text.size());
  if (start.utf16) {
    return kUtf16Refusal;
  }
  text.remove_prefix(start.markBytes);
  if (!text.empty() && text[0] == LUA_SIGNATURE[0]) {
    return kBinaryRefusal;
  }
  return nullptr;
}

void RestrictScriptLibraries(lua_State* L) {
  DropGlobal(L, "newproxy");
  DropGlobal(L, "gcinfo");
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  WrapLibraryFunction(L, "loadstring", LoadString);
  WrapLibraryFunction(L, "load", Load);
  lua_pop(L, 1);

  lua_getglobal(L, LUA_STRLIBNAME);
  DropLibraryFunction(L, "dump");
  WrapLibraryFunction(L, "find", Find);
  for (const char* name : {"match", "gmatch", "gfind", "gsub"}) {
    WrapLibraryFunction(L, name, MatchOrReplace);
  }
  lua_pop(L, 1);

  lua_getglobal(L, LUA_OSLIBNAME);
  for (const char* name : {"getenv", "exit", "setlocale"}) {
    DropLibraryFunction(L, name);
  }
  lua_pop(L, 1);

  // No script may reach the metatable of open files, or it could give them a
  // finalizer of its own. The io library makes it its own __index, so
  // io.stdout.__index would hand it over: files find their methods in a table
  // of their own, and getmetatable of a file answers false.
  luaL_getmetatable(L, LUA_FILEHANDLE);
  lua_newtable(L);
  for (const char* name : {"close", "flush", "lines", "read", "seek", "setvbuf", "write"}) {
    lua_getfield(L, -2, name);
    lua_setfield(L, -2, name);
  }
  lua_setfield(L, -2, "__index");
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  lua_pop(L, 1);
}
