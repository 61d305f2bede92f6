/*
 * Exposes "PlayMusic" to Lua, passing a string first argument to CPMusic::Play with looping on,
 * and ignoring the call when there is no music instance.
 */
#include "Sound/MusicScriptFunctions.h"

#include <lua.hpp>

#include "Sound/PMusic.h"

namespace {

int PlayMusic(lua_State* L) {
  CPMusic* music = CPMusic::Instance();
  if (music && lua_type(L, 1) == LUA_TSTRING) {
    music->Play(lua_tostring(L, 1), true);
  }
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"PlayMusic", PlayMusic},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* MusicScriptFunctions() {
  return kFunctions;
}
