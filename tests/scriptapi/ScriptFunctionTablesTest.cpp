// The registration tables: their order, the later binding of a name winning,
// and the shared no-operation function.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptApiFixture.h"

namespace {

std::vector<std::string> Names(const luaL_Reg* table) {
  std::vector<std::string> names;
  for (; table->name; ++table) {
    EXPECT_NE(table->func, nullptr) << table->name;
    names.push_back(table->name);
  }
  return names;
}

std::vector<std::string> Names(const std::vector<const luaL_Reg*>& tables) {
  std::vector<std::string> names;
  for (const luaL_Reg* table : tables) {
    for (const std::string& name : Names(table)) {
      names.push_back(name);
    }
  }
  return names;
}

int AnswerFirst(lua_State* L) {
  lua_pushstring(L, "first");
  return 1;
}
int AnswerSecond(lua_State* L) {
  lua_pushstring(L, "second");
  return 1;
}

using ScriptFunctionTables = ScriptApiTest;

}  // namespace

TEST_F(ScriptFunctionTables, EngineTableHoldsTheEngineFunctionsInTheirOrder) {
  const std::vector<std::string> expected = {"GetDeltaTime",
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
                                             "PlayMusic"};
  EXPECT_EQ(Names(EngineScriptTable()), expected);
}

TEST_F(ScriptFunctionTables, GameTablesInTheirOrder) {
  const std::vector<std::string> first = {"SetCarParams",
                                          "GetActiveCar",
                                          "SetTemp",
                                          "GetTemp",
                                          "PlayerNitro",
                                          "DrawLine",
                                          "SetBrake",
                                          "CreateInterface",
                                          "ActivateInterface",
                                          "SilentActivateInterface",
                                          "DeactivateInterface",
                                          "UpdateInterface",
                                          "UpdateInterfaceBuffers",
                                          "InitWarning",
                                          "SetWindowVisible",
                                          "SetWindowPosition",
                                          "SetWindowPositionShop",
                                          "SetWindowSize",
                                          "SetText",
                                          "SetTextString",
                                          "SetFont",
                                          "SetFontString",
                                          "SetEditBoxText",
                                          "EditBoxProcessKey",
                                          "EditBoxTextLength",
                                          "GetEditBoxText",
                                          "DeselectCurrentButton",
                                          "GetCursor",
                                          "IMenuRight",
                                          "IMenuLeft",
                                          "CreateArrow",
                                          "SaveLog",
                                          "StopScript",
                                          "GetCurrentResolution",
                                          "SetDefaultCamera",
                                          "ChangeGameCamera",
                                          "SetCameraPlayer",
                                          "GetCameraPositions",
                                          "SetFOV",
                                          "SetMotionBlur",
                                          "SetRadialBlur",
                                          "SetLightCoeff",
                                          "InitLevel",
                                          "StartLevel",
                                          "StopLevel",
                                          "DeleteLevel",
                                          "GetPlayerPosition",
                                          "StopGlobalTimer",
                                          "StartGlobalTimer",
                                          "SetBrightness",
                                          "DumpAIInfo",
                                          "DrawArrow"};
  EXPECT_EQ(Names(FirstGameScriptTables()), first);
  const std::vector<std::string> second = {"SetCursor",        "GetWindowPosition", "PlayVideo",
                                           "PlayVideoNoSound", "PlayVideo1",        "StopVideo",
                                           "StopVideo1"};
  EXPECT_EQ(Names(SecondGameScriptTables()), second);

  // Installed: the engine table, then the first table's topics, then the
  // second's.
  std::vector<const luaL_Reg*> expected = {EngineScriptTable()};
  expected.insert(expected.end(), FirstGameScriptTables().begin(), FirstGameScriptTables().end());
  expected.insert(expected.end(), SecondGameScriptTables().begin(), SecondGameScriptTables().end());
  EXPECT_EQ(m_manager->GetFunctionTables(), expected);
}

TEST_F(ScriptFunctionTables, EveryInstalledNameIsBoundInAState) {
  Load("");
  lua_State* L = m_script->GetState();
  std::vector<const luaL_Reg*> tables = m_manager->GetFunctionTables();
  for (const luaL_Reg* table : tables) {
    for (const std::string& name : Names(table)) {
      lua_getglobal(L, name.c_str());
      EXPECT_TRUE(lua_iscfunction(L, -1)) << name;
      lua_pop(L, 1);
    }
  }
}

TEST_F(ScriptFunctionTables, LaterBindingsWin) {
  // A game name that repeats an engine name, and a second-table name that
  // repeats a first-table name: the later table's function answers.
  static const luaL_Reg first[] = {{"ToInt", AnswerFirst}, {"Twice", AnswerFirst}, {}};
  static const luaL_Reg second[] = {{"Twice", AnswerSecond}, {}};
  m_manager->AddFunctionTable(EScriptFunctionTable::kSecondGame, second);
  m_manager->AddFunctionTable(EScriptFunctionTable::kFirstGame, first);
  ASSERT_TRUE(Exec("toInt = ToInt(2.5)\ntwice = Twice()"));
  EXPECT_EQ(Get("toInt"), "first");
  EXPECT_EQ(Get("twice"), "second");
}

TEST_F(ScriptFunctionTables, NoOperationNamesTakeAnythingAndAnswerNothing) {
  const float scale = g_TimeScale;
  ASSERT_TRUE(
      Exec("n = 0\n"
           "for _, f in ipairs({SetBrightness, DumpAIInfo, DrawArrow, PlayVideo,\n"
           "    PlayVideoNoSound, PlayVideo1, StopVideo, StopVideo1}) do\n"
           "  n = n + select('#', f(1, 'two', nil, {}, globalObject))\n"
           "end"));
  EXPECT_EQ(Get("n"), "0");
  EXPECT_EQ(g_TimeScale, scale);
}
