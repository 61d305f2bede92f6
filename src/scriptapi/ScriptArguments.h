// Number arguments of the script functions: read with lua_tonumber, so a
// missing or non-numeric argument reads as 0; and vector results.
#pragma once

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/Math3D.h"

// The argument truncated toward zero; values beyond the int range are
// clamped to it and not-a-number reads as 0, so no script value can make an
// undefined conversion.
inline int32_t ScriptInt(lua_State* L, int index) {
  const double value = std::trunc(lua_tonumber(L, index));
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

// The argument narrowed to a float.
inline float ScriptFloat(lua_State* L, int index) {
  return static_cast<float>(lua_tonumber(L, index));
}

// Pushes a vector as three numbers, x, y and z.
inline void ScriptPushVector(lua_State* L, const PVector3& v) {
  lua_pushnumber(L, v.x);
  lua_pushnumber(L, v.y);
  lua_pushnumber(L, v.z);
}
