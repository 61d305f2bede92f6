#include "engine/EngineScriptFunctions.h"

#include <cmath>
#include <string>

#include "engine/ObjectHandle.h"
#include "engine/PGlobalTimer.h"
#include "engine/PKernel.h"
#include "engine/PLuaScript.h"
#include "engine/PScriptManager.h"
#include "engine/PScriptOwner.h"
#include "engine/PTokenizer.h"
#include "engine/ScriptValues.h"

namespace {

int GetDeltaTime(lua_State* L) {
  lua_pushnumber(L, g_FrameTime);
  return 1;
}

int AddRef(lua_State* L) {
  if (CPObject* object = ScriptObject<CPObject>(L, 1)) {
    object->AddRef();
  }
  return 0;
}

int DumpObjects(lua_State*) {
  return 0;
}

int Release(lua_State* L) {
  if (CPObject* object = ScriptObject<CPObject>(L, 1)) {
    object->Release();
  }
  return 0;
}

using Sender = void (CPScriptManager::*)(const std::string&, const std::string&,
                                         const std::string&);

// A script or group name, a command and its parameters, all required strings.
template <Sender send>
int SendCommand(lua_State* L) {
  const char* target = luaL_checkstring(L, 1);
  const char* command = luaL_checkstring(L, 2);
  const char* params = luaL_checkstring(L, 3);
  if (CPScriptManager* manager = GetScriptManager()) {
    (manager->*send)(target, command, params);
  }
  return 0;
}

int SendCommandByObject(lua_State* L) {
  // A stale handle or an object that carries no script counts as no object.
  auto* owner = dynamic_cast<IPScriptOwner*>(ScriptObject<CPObject>(L, 1));
  if (!owner) {
    return 0;
  }
  const char* command = luaL_checkstring(L, 2);
  const char* params = luaL_checkstring(L, 3);
  if (CPScriptManager* manager = GetScriptManager()) {
    manager->SendCommandToObject(owner->GetScript(), command, params);
  }
  return 0;
}

// The script a handle argument names; a script's own handle (its
// "globalObject") without a lookup. Only scripts make states with themselves
// as the allocator's data.
CPLuaScript* ScriptArgument(lua_State* L, int index) {
  if (void* owner = OwnHandleOwner(L, index)) {
    return static_cast<CPLuaScript*>(owner);
  }
  return ScriptObject<CPLuaScript>(L, index);
}

int SetNextCommand(lua_State* L) {
  CPLuaScript* script = ScriptArgument(L, 1);
  lua_pushboolean(L, script && script->NextCommand());
  return 1;
}

const CPScriptCommand* CurrentCommand(lua_State* L) {
  CPLuaScript* script = ScriptArgument(L, 1);
  return script ? script->GetCurrentCommand() : nullptr;
}

int GetCurrentCommand(lua_State* L) {
  const CPScriptCommand* current = CurrentCommand(L);
  if (!current) {
    return 0;
  }
  lua_pushlstring(L, current->command.data(), current->command.size());
  return 1;
}

int GetCurrentParams(lua_State* L) {
  const CPScriptCommand* current = CurrentCommand(L);
  if (!current) {
    return 0;
  }
  const int count = static_cast<int>(current->params.size());
  // A C function always has LUA_MINSTACK free slots.
  if (count > LUA_MINSTACK) {
    luaL_checkstack(L, count, "too many command parameters");
  }
  for (const std::string& param : current->params) {
    lua_pushlstring(L, param.data(), param.size());
  }
  return count;
}

int PointerToString(lua_State* L) {
  const std::string text = HandleToString(ScriptHandle(L, 1));
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

int StringToPointer(lua_State* L) {
  const char* text = luaL_checkstring(L, 1);
  PushHandle(L, StringToHandle(text));
  return 1;
}

int CheckString(lua_State* L) {
  luaL_checkstring(L, 1);
  // The top argument, which is the checked string when there is only one.
  return 1;
}

int SplitString(lua_State* L) {
  size_t textSize = 0;
  size_t delimiterSize = 0;
  const char* text = luaL_checklstring(L, 1, &textSize);
  const char* delimiter = luaL_checklstring(L, 2, &delimiterSize);
  int count = 0;
  bool full = false;
  {
    CPTokenizer tokenizer(std::string(text, textSize), std::string(delimiter, delimiterSize), true);
    std::string token;
    while (tokenizer.Next(token)) {
      if (!lua_checkstack(L, 1)) {
        full = true;
        break;
      }
      lua_pushlstring(L, token.data(), token.size());
      ++count;
    }
  }
  if (full) {
    return luaL_error(L, "SplitString: too many tokens");
  }
  return count;
}

int KillAllTasks(lua_State*) {
  if (CPKernel* kernel = GetKernel()) {
    kernel->KillAllTasks();
  }
  return 0;
}

int ToInt(lua_State* L) {
  lua_pushnumber(L, std::trunc(lua_tonumber(L, 1)));
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"GetDeltaTime", GetDeltaTime},
    {"AddRef", AddRef},
    {"DumpObjects", DumpObjects},
    {"Release", Release},
    {"SendCommandByName", SendCommand<&CPScriptManager::SendCommandToScript>},
    {"SendCommandByObject", SendCommandByObject},
    {"SendCommandByCategory", SendCommand<&CPScriptManager::SendCommandToGroup>},
    {"SetNextCommand", SetNextCommand},
    {"GetCurrentCommand", GetCurrentCommand},
    {"GetCurrentParams", GetCurrentParams},
    {"PointerToString", PointerToString},
    {"StringToPointer", StringToPointer},
    {"CheckString", CheckString},
    {"SplitString", SplitString},
    {"KillAllTasks", KillAllTasks},
    {"ToInt", ToInt},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* EngineScriptFunctions() {
  return kFunctions;
}
