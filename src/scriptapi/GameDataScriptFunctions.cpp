/*
 * Registers one script function, which has the game data load the player's starting setup and does
 * nothing without game data.
 */
#include "scriptapi/GameDataScriptFunctions.h"

#include <lua.hpp>

#include "world/PGameData.h"

namespace {

int InitPlayer(lua_State*) {
  if (CPGameData* data = GetGameData()) {
    data->LoadPlayer();
  }
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"InitPlayer", InitPlayer},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* GameDataScriptFunctions() {
  return kFunctions;
}
