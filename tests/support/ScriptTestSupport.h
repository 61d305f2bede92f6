// Helpers for the script host tests: script files in the current directory, a
// look at a script's globals, and kernel passes.
#pragma once

#include <lua.hpp>

#include <string>
#include <vector>

#include "engine/PKernel.h"
#include "engine/script/PLuaScript.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

// Writes "Data\Scripts\<name>.lua" under the current directory.
inline void WriteScript(const std::string& name, const std::string& text) {
  TempDir::WriteFile("Data/Scripts/" + name + ".lua", text);
}
inline void WriteList(const std::string& text) {
  TempDir::WriteFile("Data/Scripts/list.dat", text);
}

// A global of the script's state as text: tostring of its value.
inline std::string Global(const CPLuaScript& script, const char* name) {
  lua_State* L = script.GetState();
  lua_getglobal(L, "tostring");
  lua_getglobal(L, name);
  lua_call(L, 1, 1);
  std::string value = lua_tostring(L, -1);
  lua_pop(L, 1);
  return value;
}

// Sets a global to a raw handle value (GetObjectHandle of an object, or a
// handle whose object is gone).
inline void SetGlobalHandleValue(const CPLuaScript& script, const char* name, const void* handle) {
  lua_pushlightuserdata(script.GetState(), const_cast<void*>(handle));
  lua_setglobal(script.GetState(), name);
}
// Sets a global to the handle of an object, as scripts receive it.
inline void SetGlobalHandle(const CPLuaScript& script, const char* name, const CPObject* object) {
  SetGlobalHandleValue(script, name, GetObjectHandle(object));
}

// Runs the kernel's loop for a number of passes, then lets it remove every task.
inline void RunPasses(CPKernel& kernel, int passes) {
  // Runs last in every pass and kills everything in the final one.
  class PassLimit : public CPTask {
   public:
    explicit PassLimit(int passes) : m_left(passes) { SetPriority(1000000); }
    void Update() override {
      if (--m_left == 0) {
        GetKernel()->KillAllTasks();
      }
    }
    int32_t GetTaskType() const override { return TASK_SYSTEM; }
    uint32_t GetSize() const override { return sizeof(*this); }
    const char* GetClassName() const override { return "PassLimit"; }

   private:
    int m_left;
  } limit(passes);
  kernel.AddTask(&limit);
  kernel.Run();
}

// Gives a script state the finalizers that scripts are denied, so that tests
// can hold the native functions against them: "MakeFinalized(f)" answers a
// fresh userdata whose collection calls f.
inline void GiveFinalizers(const CPLuaScript& script) {
  lua_register(script.GetState(), "MakeFinalized", [](lua_State* L) {
    lua_newuserdata(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, 1);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    return 1;
  });
}

// Takes every command queued for the script, oldest first, as "name(params)".
inline std::vector<std::string> TakeCommandTexts(CPLuaScript& script) {
  std::vector<std::string> taken;
  while (script.NextCommand()) {
    const CPScriptCommand* command = script.GetCurrentCommand();
    std::string text = command->command + "(";
    for (size_t i = 0; i < command->params.size(); ++i) {
      text += (i ? "," : "") + command->params[i];
    }
    taken.push_back(text + ")");
  }
  return taken;
}
