#include "scriptapi/ProfileScriptFunctions.h"

#include <string>

#include "scriptapi/ScriptArguments.h"
#include "world/PGameData.h"

namespace {

int InitPlayer(lua_State*) {
  if (CPGameData* data = GetGameData()) {
    data->LoadPlayer();
  }
  return 0;
}

int SetPlayerName(lua_State* L) {
  CPGameData* data = GetGameData();
  std::string name;
  if (data && ScriptString(L, 1, name)) {
    data->playerCarName = name;
  }
  return 0;
}

int SetDifficult(lua_State* L) {
  if (CPGameData* data = GetGameData()) {
    data->allUnlocked = lua_toboolean(L, 1) != 0;
    data->LoadDifficulty();
  }
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"InitPlayer", InitPlayer},
    {"SetPlayerName", SetPlayerName},
    {"SetDifficult", SetDifficult},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* ProfileScriptFunctions() {
  return kFunctions;
}
