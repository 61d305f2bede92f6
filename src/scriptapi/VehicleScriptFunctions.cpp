#include "scriptapi/VehicleScriptFunctions.h"

#include "Render/PRender.h"
#include "engine/PGlobalTimer.h"
#include "scriptapi/ScriptArguments.h"

namespace {

constexpr uint32_t kLineColour = 0xFFFF0000;

int SetTemp(lua_State* L) {
  g_TimeScale = ScriptFloat(L, 1);
  return 0;
}

int GetTemp(lua_State* L) {
  lua_pushnumber(L, g_TimeScale);
  return 1;
}

int DrawLine(lua_State* L) {
  if (CPRender* render = GetRender()) {
    render->AddLine(kLineColour, PVector3(ScriptFloat(L, 1), ScriptFloat(L, 2), ScriptFloat(L, 3)),
                    PVector3(ScriptFloat(L, 4), ScriptFloat(L, 5), ScriptFloat(L, 6)));
  }
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"SetTemp", SetTemp},
    {"GetTemp", GetTemp},
    {"DrawLine", DrawLine},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* VehicleScriptFunctions() {
  return kFunctions;
}
