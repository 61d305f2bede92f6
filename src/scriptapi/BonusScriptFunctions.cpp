/*
 * Lua functions for bonus drops at mission checkpoints and for the game data's bonus list, which
 * pairs an object with an integer value. SetBonus rolls the checkpoint's chance and, on a hit,
 * creates the drawn bonus kind through the weapons system at the given x and y. The other five
 * functions read or change that one list, and each does nothing without game data, the count then
 * answering 0 and the list an empty table.
 */
#include "scriptapi/BonusScriptFunctions.h"

#include "engine/ObjectHandle.h"
#include "platform/Clock.h"
#include "platform/Random.h"
#include "scriptapi/ScriptArguments.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameData.h"
#include "world/PGameObject.h"

namespace bonusscript {

int SetBonus(lua_State* L) {
  const PVector3 at(ScriptFloat(L, 1), ScriptFloat(L, 2), 0);
  const int32_t index = ScriptInt(L, 3);
  const CPGameData* data = GetGameData();
  CPWeaponsSystem* weapons = GetWeaponsSystem();
  // An index past the mission's checkpoints would read beyond them.
  if (!data || !weapons || index < 0 || size_t(index) >= data->GetCheckpoints().size()) {
    return 0;
  }
  const CPMissionCheckpoint& checkpoint = data->GetCheckpoints()[size_t(index)];
  // The checkpoint's chance scaled by the game data's factor and cut to an integer.
  const auto chance = int32_t(data->GetBonusChanceFactor() * float(checkpoint.bonusChance));
  // Reseeded from the clock on every call, before both rolls.
  SRand(ClockMilliseconds());
  // A drop happens when the roll is at most chance: with chance 30, rolls 0 to 30 pass.
  if (Rand() % 100 > chance) {
    return 0;
  }
  // A second roll picks a kind by the checkpoint's weights; an empty name means no bonus is made.
  const std::string& kind = DrawWeightedName(checkpoint.bonusKinds, Rand() % 100);
  if (!kind.empty()) {
    weapons->CreateShot(kind, at, at, -1.0f, {}, 0);
  }
  return 0;
}

int AddBonus(lua_State* L) {
  auto* object = ScriptObject<CPGameObject>(L, 1);
  if (CPGameData* data = GetGameData(); data && object) {
    // No duplicate check: the same object may be listed more than once, with argument 2 as its
    // value.
    data->bonusList.push_back({object, ScriptInt(L, 2)});
  }
  return 0;
}

int EraseBonus(lua_State* L) {
  const auto* object = ScriptObject<CPGameObject>(L, 1);
  if (CPGameData* data = GetGameData(); data && object) {
    // Removes every entry for the object, not just the first.
    data->bonusList.remove_if([object](const auto& entry) { return entry.object == object; });
  }
  return 0;
}

int GetBonusesCount(lua_State* L) {
  const CPGameData* data = GetGameData();
  lua_pushnumber(L, data ? double(data->bonusList.size()) : 0);
  return 1;
}

int GetBonusList(lua_State* L) {
  // Built on top of the stack, so that arguments given anyway do no harm.
  lua_newtable(L);
  const CPGameData* data = GetGameData();
  if (!data) {
    return 1;
  }
  int i = 1;
  // Each entry becomes {handle, value}, placed at 1-based index i in list order.
  for (const auto& entry : data->bonusList) {
    lua_newtable(L);
    PushObjectHandle(L, entry.object.Get());
    lua_rawseti(L, -2, 1);
    lua_pushnumber(L, entry.value);
    lua_rawseti(L, -2, 2);
    // Pops the inner table into the outer one, leaving the outer on top for the return.
    lua_rawseti(L, -2, i++);
  }
  return 1;
}

int ClearBonuses(lua_State*) {
  if (CPGameData* data = GetGameData()) {
    data->bonusList.clear();
  }
  return 0;
}

}  // namespace bonusscript
