#include "engine/script/EngineScriptFunctions.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ObjectHandle.h"
#include "engine/PGlobalTimer.h"
#include "engine/PKernel.h"
#include "engine/PTokenizer.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptManager.h"
#include "engine/script/PScriptOwner.h"
#include "engine/script/ScriptValues.h"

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
  return script ? script->GetCurrentRecord() : nullptr;
}

// The most bytes and texts copied onto a native function's own stack.
constexpr size_t kStackBytes = 512;
constexpr size_t kStackTexts = 32;

// Pushes texts copied out of the queue's record, the copy made before
// anything is pushed: a push can collect garbage, whose finalizers may change
// the queue. The copy, on this frame's stack, holds nothing that needs
// destroying when a push raises Lua's memory error past the frame.
// Left uninitialised on the stack, unlike a string_view.
struct TextSlice {
  const char* data;
  size_t size;
};

int PushCopiedTexts(lua_State* L, const TextSlice* texts, size_t count, const char* tooMany) {
  // A native function starts with LUA_MINSTACK free slots, and nothing was
  // pushed yet.
  if (count > LUA_MINSTACK && !lua_checkstack(L, int(count))) {
    return luaL_error(L, "%s", tooMany);
  }
  for (size_t i = 0; i < count; ++i) {
    lua_pushlstring(L, texts[i].data, texts[i].size);
  }
  return int(count);
}

// Texts too many or too long for the stack: the strings `make` gives, pushed in
// protected mode, and gone before the error is raised.
template <class Make>
int PushMadeStrings(lua_State* L, Make&& make, const char* tooMany) {
  int pushed = 0;
  {
    const std::vector<std::string> texts = make();
    pushed = ScriptPushStrings(L, texts, tooMany);
  }
  return pushed < 0 ? lua_error(L) : pushed;
}

int GetCurrentCommand(lua_State* L) {
  const CPScriptCommand* current = CurrentCommand(L);
  if (!current) {
    return 0;
  }
  const std::string& name = current->command;
  if (name.size() > kStackBytes) {
    return PushMadeStrings(
        L, [&name] { return std::vector<std::string>{name}; }, "too many results");
  }
  char bytes[kStackBytes];
  std::memcpy(bytes, name.data(), name.size());
  const TextSlice copy{bytes, name.size()};
  return PushCopiedTexts(L, &copy, 1, "too many results");
}

int GetCurrentParams(lua_State* L) {
  const CPScriptCommand* current = CurrentCommand(L);
  if (!current) {
    return 0;
  }
  constexpr const char* kTooMany = "too many command parameters";
  const std::string_view text = TrimmedView(current->paramText);
  if (text.size() <= kStackBytes) {
    // Split as SplitFields splits, into slices of one copy of the text; the
    // slices are found before anything is pushed.
    TextSlice fields[kStackTexts];
    size_t count = 0;
    bool fits = true;
    const bool plain = ForEachPlainField(text, ',', true, [&](std::string_view field) {
      fits = fits && count < kStackTexts;
      if (fits) {
        fields[count++] = {field.data(), field.size()};
      }
    });
    if (plain && fits) {
      char bytes[kStackBytes];
      std::memcpy(bytes, text.data(), text.size());
      for (size_t i = 0; i < count; ++i) {
        fields[i].data = bytes + (fields[i].data - text.data());
      }
      return PushCopiedTexts(L, fields, count, kTooMany);
    }
  }
  return PushMadeStrings(
      L,
      [current] {
        std::vector<std::string> params;
        SplitFields(current->paramText, ",", true, params);
        return params;
      },
      kTooMany);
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
