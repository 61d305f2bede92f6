// Results of a native script function as plain values, pushed by one helper
// once the function's own scope has ended.
//
// Lua raises its errors with longjmp, which skips C++ destructors: a native
// that pushes while it owns a std::string or a vector loses them (undefined
// behaviour) when a push raises Lua's memory error. A native that would own
// such objects while it answers is written as a body for ScriptNative: the
// body reads its arguments first (an argument error then leaves nothing
// behind), then fills a CScriptResults and returns without pushing anything.
// ScriptNative pushes the values in protected mode, lets the results go, and
// only then raises a failure.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CScriptResults {
 public:
  void AddNil();
  void AddBoolean(bool value);
  void AddNumber(double value);
  void AddString(std::string_view text);
  // A table as the next value: the values added until the matching EndTable
  // are its items 1, 2, ... (tables nest; one left open ends with the last
  // value).
  void BeginTable();
  void EndTable();

  // Pushes the results under ScriptRunProtected: their count, or -1 with the
  // error value on top of the stack (out of memory, or more results than the
  // stack takes).
  int Push(lua_State* L) const;

 private:
  enum class EKind { kNil, kBoolean, kNumber, kString, kTable };
  struct Value {
    EKind kind = EKind::kNil;
    double number = 0;
    // A string's bytes in m_text.
    size_t textOffset = 0;
    size_t textSize = 0;
    // A table's own items, and every value that belongs to it (its items and
    // theirs), which follow it.
    size_t items = 0;
    size_t descendants = 0;
  };

  Value& Add(EKind kind);
  // Pushes the value at `index` and what belongs to it; returns the index
  // after them.
  size_t PushValue(lua_State* L, size_t index) const;
  static int PushJob(lua_State* L);

  std::vector<Value> m_values;
  std::string m_text;
  // Tables begun and not yet ended, by index, and the deepest nesting.
  std::vector<size_t> m_open;
  size_t m_depth = 0;
};

// What a body of ScriptNative does: reads the arguments, then fills results.
using ScriptNativeBody = void (*)(lua_State* L, CScriptResults& results);

// Runs the body, then pushes its results once they are its only C++ object
// alive; a failure is raised after they are gone.
int RunScriptNative(lua_State* L, ScriptNativeBody body);

// The native function of a body, for the function tables.
template <ScriptNativeBody body>
int ScriptNative(lua_State* L) {
  return RunScriptNative(L, body);
}
