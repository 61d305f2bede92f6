// Number and string arguments of the script functions (numbers read with
// lua_tonumber, so a missing or non-numeric argument reads as 0), and vector
// results.
#pragma once

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "platform/Math3D.h"

// A number truncated toward zero, clamped to the int range; not-a-number
// gives 0.
inline int32_t TruncateToInt(double value) {
  value = std::trunc(value);
  if (std::isnan(value)) {
    return 0;
  }
  if (value <= std::numeric_limits<int32_t>::min()) {
    return std::numeric_limits<int32_t>::min();
  }
  if (value >= std::numeric_limits<int32_t>::max()) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(value);
}

// The argument truncated toward zero; values beyond the int range are
// clamped to it and not-a-number reads as 0, so no script value can make an
// undefined conversion.
inline int32_t ScriptInt(lua_State* L, int index) {
  return TruncateToInt(lua_tonumber(L, index));
}

// The argument narrowed to a float.
inline float ScriptFloat(lua_State* L, int index) {
  return static_cast<float>(lua_tonumber(L, index));
}

// Three number arguments from `first` on as a vector.
inline PVector3 ScriptVector(lua_State* L, int first) {
  return PVector3(ScriptFloat(L, first), ScriptFloat(L, first + 1), ScriptFloat(L, first + 2));
}

// The argument's bytes (NUL bytes kept) when it is a string or a number;
// false, leaving `out` alone, for anything else. A number is converted in
// place, which can raise Lua's memory error: a function that reads several
// texts reads them all this way before it copies any into a C++ string.
inline bool ScriptText(lua_State* L, int index, std::string_view& out) {
  if (!lua_isstring(L, index)) {
    return false;
  }
  size_t size = 0;
  const char* text = lua_tolstring(L, index, &size);
  out = std::string_view(text, size);
  return true;
}

// ScriptText copied into `out`.
inline bool ScriptString(lua_State* L, int index, std::string& out) {
  std::string_view text;
  if (!ScriptText(L, index, text)) {
    return false;
  }
  out.assign(text);
  return true;
}

// Pushes a vector as three numbers, x, y and z.
inline void ScriptPushVector(lua_State* L, const PVector3& v) {
  lua_pushnumber(L, v.x);
  lua_pushnumber(L, v.y);
  lua_pushnumber(L, v.z);
}
