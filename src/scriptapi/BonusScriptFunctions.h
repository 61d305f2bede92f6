// The game's script functions over pick-ups and the bonus list; their table
// entries stand among the level's functions (LevelScriptFunctions).
//
// "SetBonus"(x, y, checkpoint) may drop a pick-up at (x, y, 0): the
//   checkpoint's bonus chance (per cent, times the difficulty's bonus-chance
//   factor) decides whether, its weighted bonus kinds which prototype; the
//   random sequence is first seeded from the millisecond clock. A checkpoint
//   index the mission does not have drops nothing;
// "AddBonus"(object, number) appends the object with the number to the bonus
//   list (a missing object is not added);
// "EraseBonus"(object) takes every entry of that object off the list;
// "GetBonusesCount"() -> the number of entries;
// "GetBonusList"() -> {{object, number}, ...} in list order;
// "ClearBonuses"() empties the list.
// Without game data the list functions do nothing and the queries give 0 and
// an empty table.
#pragma once

#include <lua.hpp>

namespace bonusscript {

int SetBonus(lua_State* L);
int AddBonus(lua_State* L);
int EraseBonus(lua_State* L);
int GetBonusesCount(lua_State* L);
int GetBonusList(lua_State* L);
int ClearBonuses(lua_State* L);

}  // namespace bonusscript
