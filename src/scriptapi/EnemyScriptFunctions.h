// The game's script functions over enemies, their sources and the sides of
// the cars; their table entries stand among the level's functions
// (LevelScriptFunctions).
//
// "AddEnemy"(type, x, y) places an animated enemy of the type (from
//   "Data\enemies.txt") on the terrain at (x, y), fighting at once; an
//   unknown type or no level places nothing, with a log line;
// "GetEnemyData"(type) -> health, weapon, reward, model, splash (a type not
//   in the table is added with 0 and empty texts; a number names the type
//   of its text; nothing for any other argument);
// "GetEnemyType"(key, side) -> type, from a source, x, y: a random source of
//   the key's list of that side 25 to 40 units from the player's car, or
//   else the type drawn from checkpoint `key` (x and y 0 then);
// "GetPositionForEnemy"(name, number, [fixed], x, y) -> inside, x, y: a spawn
//   point around the player's car, or (x + 2, y + 2) with a third argument;
// "IsEnemySourceNear"(side, key) -> whether such a source is 25 to 40 away;
// "GetAICount"() -> the animated enemies of the level still alive;
// "CheckIntersection"(x, y, z, radius) pushes the dark side's cars within
//   the radius back against their travel;
// "GetNearestDawnguardPlayer"(x, y, z, wide) and
//   "GetNearestDuskguardPlayer"(x, y, z) -> x, y, z, car, distance of the
//   nearest car of the light (dark) side, or nothing;
// "IsLightLeft"() / "IsDarkLeft"() -> 1 when one of the first five computer
//   cars of that side has a damage level below 100, else 0 (a car counts as
//   wrecked from a damage of 100 on, also before its wreck effects ran, and
//   so for "GetNearestDawnguardPlayer").
#pragma once

#include <lua.hpp>

#include "engine/script/ScriptResults.h"

namespace enemyscript {

// The spawn square's side around the player's car when "GetPositionForEnemy"
// has no fixed point.
constexpr float kSpawnSize = 60;

int AddEnemy(lua_State* L);
void GetEnemyData(lua_State* L, CScriptResults& results);
void GetEnemyType(lua_State* L, CScriptResults& results);
int GetPositionForEnemy(lua_State* L);
int IsEnemySourceNear(lua_State* L);
int GetAICount(lua_State* L);
int CheckIntersection(lua_State* L);
int GetNearestDawnguardPlayer(lua_State* L);
int GetNearestDuskguardPlayer(lua_State* L);
int IsLightLeft(lua_State* L);
int IsDarkLeft(lua_State* L);

}  // namespace enemyscript
