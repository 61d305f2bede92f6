#include "engine/EngineScriptFunctions.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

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
  const char* target = ScriptCheckString(L, 1);
  const char* command = ScriptCheckString(L, 2);
  const char* params = ScriptCheckString(L, 3);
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
  const char* command = ScriptCheckString(L, 2);
  const char* params = ScriptCheckString(L, 3);
  if (CPScriptManager* manager = GetScriptManager()) {
    manager->SendCommandToObject(owner->GetScript(), command, params);
  }
  return 0;
}

// The script a handle argument names. Scripts mostly read their own queue,
// and the running script is alive: its own handle needs no registry lookup.
CPLuaScript* CommandScript(lua_State* L) {
  CPLuaScript* running = CPLuaScript::OfState(L);
  const void* handle = ScriptHandle(L, 1);
  if (running && handle && HandleSerial(handle) == running->GetSerial()) {
    return running;
  }
  return dynamic_cast<CPLuaScript*>(FindHandleObject(handle));
}

int SetNextCommand(lua_State* L) {
  CPLuaScript* script = CommandScript(L);
  lua_pushboolean(L, script && script->NextCommand());
  return 1;
}

const CPScriptCommand* CurrentCommand(lua_State* L) {
  CPLuaScript* script = CommandScript(L);
  return script ? script->GetCurrentCommand() : nullptr;
}

// Pushes texts of the queue's record. A push can collect garbage, whose
// finalizers may change the queue, so the texts are copied before anything
// is pushed: short ones onto this frame's stack, which holds nothing that
// needs destroying when a push raises Lua's memory error past it; longer ones
// into strings pushed in protected mode.
int PushRecordTexts(lua_State* L, const std::string* texts, size_t count, const char* tooMany) {
  constexpr size_t kBytes = 512;
  constexpr size_t kTexts = 32;
  char bytes[kBytes];
  size_t ends[kTexts];
  size_t total = 0;
  bool fits = count <= kTexts;
  for (size_t i = 0; fits && i < count; ++i) {
    fits = texts[i].size() <= kBytes - total;
    if (fits) {
      std::memcpy(bytes + total, texts[i].data(), texts[i].size());
      total += texts[i].size();
      ends[i] = total;
    }
  }
  if (!fits) {
    int pushed = 0;
    {
      // Gone before lua_error leaves this frame.
      const std::vector<std::string> copies(texts, texts + count);
      pushed = ScriptPushStrings(L, copies, tooMany);
    }
    return pushed < 0 ? lua_error(L) : pushed;
  }
  // A native function starts with LUA_MINSTACK free slots, and nothing was
  // pushed yet.
  if (count > LUA_MINSTACK && !lua_checkstack(L, int(count))) {
    return luaL_error(L, "%s", tooMany);
  }
  for (size_t i = 0; i < count; ++i) {
    const size_t begin = i == 0 ? 0 : ends[i - 1];
    lua_pushlstring(L, bytes + begin, ends[i] - begin);
  }
  return int(count);
}

int GetCurrentCommand(lua_State* L) {
  const CPScriptCommand* current = CurrentCommand(L);
  return current ? PushRecordTexts(L, &current->command, 1, "too many results") : 0;
}

int GetCurrentParams(lua_State* L) {
  const CPScriptCommand* current = CurrentCommand(L);
  return current ? PushRecordTexts(L, current->params.data(), current->params.size(),
                                   "too many command parameters")
                 : 0;
}

int PointerToString(lua_State* L) {
  PushHandleText(L, ScriptHandle(L, 1));
  return 1;
}

int StringToPointer(lua_State* L) {
  const char* text = ScriptCheckString(L, 1);
  const void* handle = StringToHandle(text);
  PushHandle(L, handle);
  return 1;
}

int CheckString(lua_State* L) {
  ScriptCheckString(L, 1);
  // The top argument, which is the checked string when there is only one.
  return 1;
}

int SplitString(lua_State* L) {
  size_t textSize = 0;
  size_t delimiterSize = 0;
  const char* text = ScriptCheckString(L, 1, &textSize);
  const char* delimiter = ScriptCheckString(L, 2, &delimiterSize);
  int pushed = 0;
  {
    std::vector<std::string> tokens;
    SplitFields(std::string_view(text, textSize), std::string_view(delimiter, delimiterSize), true,
                tokens);
    pushed = ScriptPushStrings(L, tokens, "SplitString: too many tokens");
  }
  return pushed < 0 ? lua_error(L) : pushed;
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
