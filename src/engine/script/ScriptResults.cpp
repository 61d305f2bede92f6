/*
 * Collects a native function's results as one flat vector in preorder, each table followed by
 * every value nested in it, with string bytes appended to one shared buffer. Add keeps the counts
 * of the open tables current as values arrive. PushJob runs under ScriptRunProtected, counts the
 * top-level values, checks stack room, then pushes each one through the recursive PushValue.
 */
#include "engine/script/ScriptResults.h"

#include <algorithm>

#include "engine/script/ScriptValues.h"

CScriptResults::Value& CScriptResults::Add(EKind kind) {
  // Every open table gains a descendant, but only the innermost gains an item. For example,
  // BeginTable, AddNumber, BeginTable, AddNil gives the outer table 2 items and 3 descendants, and
  // the inner one 1 item.
  for (size_t open : m_open) {
    ++m_values[open].descendants;
  }
  if (!m_open.empty()) {
    ++m_values[m_open.back()].items;
  }
  m_depth = std::max(m_depth, m_open.size());
  Value& value = m_values.emplace_back();
  value.kind = kind;
  return value;
}

void CScriptResults::AddNil() {
  Add(EKind::kNil);
}

void CScriptResults::AddBoolean(bool value) {
  Add(EKind::kBoolean).number = value ? 1 : 0;
}

void CScriptResults::AddNumber(double value) {
  Add(EKind::kNumber).number = value;
}

void CScriptResults::AddString(std::string_view text) {
  Value& value = Add(EKind::kString);
  value.textOffset = m_text.size();
  value.textSize = text.size();
  m_text.append(text);
}

void CScriptResults::BeginTable() {
  Add(EKind::kTable);
  m_open.push_back(m_values.size() - 1);
}

void CScriptResults::EndTable() {
  if (!m_open.empty()) {
    m_open.pop_back();
  }
}

size_t CScriptResults::PushValue(lua_State* L, size_t index) const {
  const Value& value = m_values[index];
  switch (value.kind) {
    case EKind::kNil:
      lua_pushnil(L);
      break;
    case EKind::kBoolean:
      lua_pushboolean(L, value.number != 0);
      break;
    case EKind::kNumber:
      lua_pushnumber(L, value.number);
      break;
    case EKind::kString:
      lua_pushlstring(L, m_text.data() + value.textOffset, value.textSize);
      break;
    case EKind::kTable: {
      // The size hint is capped so the int cast cannot overflow; every item is still stored.
      lua_createtable(L, static_cast<int>(std::min<size_t>(value.items, LUAI_MAXCSTACK)), 0);
      size_t next = index + 1;
      for (size_t item = 1; item <= value.items; ++item) {
        next = PushValue(L, next);
        lua_rawseti(L, -2, static_cast<int>(item));
      }
      return next;
    }
  }
  return index + 1;
}

int CScriptResults::PushJob(lua_State* L) {
  const auto& results = *static_cast<const CScriptResults*>(ScriptJobData(L));
  // Drops the job argument so the results start at the caller's stack top.
  lua_pop(L, 1);
  size_t count = 0;
  // Stepping over descendants counts top-level values only: the example above counts 1.
  for (size_t i = 0; i < results.m_values.size(); i += 1 + results.m_values[i].descendants) {
    ++count;
  }
  // A table being filled takes one slot per level besides the results.
  const size_t slots = count + results.m_depth + 1;
  if (slots > static_cast<size_t>(LUAI_MAXCSTACK) || !lua_checkstack(L, static_cast<int>(slots))) {
    return luaL_error(L, "too many results");
  }
  for (size_t i = 0; i < results.m_values.size();) {
    i = results.PushValue(L, i);
  }
  return static_cast<int>(count);
}

int CScriptResults::Push(lua_State* L) const {
  return ScriptRunProtected(L, PushJob, const_cast<CScriptResults*>(this));
}

int RunScriptNative(lua_State* L, ScriptNativeBody body) {
  int pushed = 0;
  {
    CScriptResults results;
    body(L, results);
    pushed = results.Push(L);
  }
  // The error is raised after the scope ends, so the results' buffers are freed before the
  // longjmp.
  return pushed < 0 ? lua_error(L) : pushed;
}
