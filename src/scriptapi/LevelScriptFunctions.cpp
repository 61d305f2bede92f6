#include "scriptapi/LevelScriptFunctions.h"

#include <lua.hpp>

#include "engine/PGlobalTimer.h"
#include "engine/PKernel.h"

namespace {

int StopGlobalTimer(lua_State*) {
  if (CPGlobalTimer* timer = CPGlobalTimer::Instance()) {
    timer->Stop();
  }
  g_FrameTime = 0.0f;
  return 0;
}

int StartGlobalTimer(lua_State*) {
  CPKernel* kernel = GetKernel();
  if (CPGlobalTimer* timer = CPGlobalTimer::Instance(); kernel && timer) {
    kernel->AddTask(timer);
  }
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"StopGlobalTimer", StopGlobalTimer},
    {"StartGlobalTimer", StartGlobalTimer},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* LevelScriptFunctions() {
  return kFunctions;
}
