#include "scriptapi/InterfaceScriptFunctions.h"

#include "Render/PRender.h"
#include "scriptapi/ScriptArguments.h"

namespace {

int InitWarning(lua_State* L) {
  if (CPRender* render = GetRender()) {
    render->DrawLoadingScreen(ScriptInt(L, 1));
  }
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"InitWarning", InitWarning},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* InterfaceScriptFunctions() {
  return kFunctions;
}
