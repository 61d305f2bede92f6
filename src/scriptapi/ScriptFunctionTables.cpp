/*
 * Collects the native script functions into the three function slots of CPScriptManager. The
 * engine table is assembled once, by name, from three source tables in the order of kEngineOrder;
 * each game table is a list of topic tables passed on one by one. All tables live in
 * function-local statics built on first use, so the pointers given to the manager stay valid for
 * the rest of the program.
 */
#include "scriptapi/ScriptFunctionTables.h"

#include <lua.hpp>

#include <cstring>

#include "Sound/MusicScriptFunctions.h"
#include "engine/script/EngineScriptFunctions.h"
#include "scriptapi/AIScriptFunctions.h"
#include "scriptapi/CameraScriptFunctions.h"
#include "scriptapi/InterfaceScriptFunctions.h"
#include "scriptapi/LevelScriptFunctions.h"
#include "scriptapi/ObjectScriptFunctions.h"
#include "scriptapi/PanelScriptFunctions.h"
#include "scriptapi/ProfileScriptFunctions.h"
#include "scriptapi/SaveScriptFunctions.h"
#include "scriptapi/ShopScriptFunctions.h"
#include "scriptapi/SoundScriptFunctions.h"
#include "scriptapi/VehicleScriptFunctions.h"

namespace {

// The engine table's order.
constexpr const char* kEngineOrder[] = {
    "GetDeltaTime",
    "AddRef",
    "DumpObjects",
    "Release",
    "SendCommandByName",
    "SendCommandByObject",
    "SendCommandByCategory",
    "SetNextCommand",
    "GetCurrentCommand",
    "GetCurrentParams",
    "PointerToString",
    "StringToPointer",
    "SetPTransformation",
    "CheckString",
    "GetChildObject",
    "SetVisible",
    "SetCollision",
    "SplitString",
    "LoadRenderObject",
    "DrawDynamicObject",
    "SetAnimation",
    "GetParentObject",
    "ActivateObject",
    "DeactivateObject",
    "SetFade",
    "LockButton",
    "UnlockButton",
    "KillAllTasks",
    "ToInt",
    "PlayMusic",
};

// A linear scan up to the entry with a null name; it returns nullptr when the name is absent.
lua_CFunction FindFunction(const luaL_Reg* table, const char* name) {
  for (; table->name; ++table) {
    if (std::strcmp(table->name, name) == 0) {
      return table->func;
    }
  }
  return nullptr;
}

std::vector<luaL_Reg> BuildEngineTable() {
  const luaL_Reg* sources[] = {EngineScriptFunctions(), ObjectScriptFunctions(),
                               MusicScriptFunctions()};
  std::vector<luaL_Reg> table;
  for (const char* name : kEngineOrder) {
    for (const luaL_Reg* source : sources) {
      // The sources are searched engine, then object, then music, and the first one holding the
      // name wins; a name found in none of them is left out without notice.
      if (lua_CFunction function = FindFunction(source, name)) {
        // The name points at the literal in kEngineOrder, which lives as long as the program.
        table.push_back({name, function});
        break;
      }
    }
  }
  // The null entry ends the table for readers that scan up to it.
  table.push_back({nullptr, nullptr});
  return table;
}

// Reads no arguments, does nothing, answers nothing.
int NoOperation(lua_State*) {
  return 0;
}

// Binding these names lets scripts call them without a Lua error; each returns nothing, so the
// caller gets nil.
const luaL_Reg kFirstNoOperations[] = {
    {"SetBrightness", NoOperation},
    {"DumpAIInfo", NoOperation},
    {"DrawArrow", NoOperation},
    {nullptr, nullptr},
};

const luaL_Reg kSecondNoOperations[] = {
    {"PlayVideo", NoOperation}, {"PlayVideoNoSound", NoOperation}, {"PlayVideo1", NoOperation},
    {"StopVideo", NoOperation}, {"StopVideo1", NoOperation},       {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* EngineScriptTable() {
  // Built once; the static keeps data() valid after the function returns.
  static const std::vector<luaL_Reg> table = BuildEngineTable();
  return table.data();
}

const std::vector<const luaL_Reg*>& FirstGameScriptTables() {
  static const std::vector<const luaL_Reg*> tables = {
      VehicleScriptFunctions(), AIScriptFunctions(),     InterfaceScriptFunctions(),
      PanelScriptFunctions(),   CameraScriptFunctions(), SoundScriptFunctions(),
      LevelScriptFunctions(),   ShopScriptFunctions(),   ProfileScriptFunctions(),
      SaveScriptFunctions(),    kFirstNoOperations};
  return tables;
}

const std::vector<const luaL_Reg*>& SecondGameScriptTables() {
  static const std::vector<const luaL_Reg*> tables = {SecondTableInterfaceScriptFunctions(),
                                                      kSecondNoOperations};
  return tables;
}

void InstallScriptFunctionTables(CPScriptManager& manager) {
  manager.AddFunctionTable(EScriptFunctionTable::kEngine, EngineScriptTable());
  // Each topic table is added to the same slot in list order, so kFirstNoOperations goes in last.
  for (const luaL_Reg* table : FirstGameScriptTables()) {
    manager.AddFunctionTable(EScriptFunctionTable::kFirstGame, table);
  }
  for (const luaL_Reg* table : SecondGameScriptTables()) {
    manager.AddFunctionTable(EScriptFunctionTable::kSecondGame, table);
  }
}
