/*
 * Binds the shop's Lua functions to the game data's item catalogues and car setups. The info
 * functions look up argument 1 in one catalogue and push that record's fields. Their return counts
 * must match exactly what they push. The name-list functions go through OfferNames, which filters
 * by level and by what the edited setup already holds. PushSetup and SetCarInfo share one field
 * order, so a script can pass GetCarInfo's eleven results straight back to SetCarInfo. Every
 * function answers nothing when there is no game data.
 */
#include "scriptapi/ShopScriptFunctions.h"

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/PLog.h"
#include "engine/script/ScriptResults.h"
#include "scriptapi/ScriptArguments.h"
#include "world/PGameData.h"

namespace {

// The highest level requirement the shop offers.
constexpr int32_t kAllLevels = 15;

// Yields null without logging when argument 1 is not a string. Yields null with a log line when
// the string names no record in this catalogue.
template <class Record>
const Record* FindItem(lua_State* L, const CPCatalogue<Record>& catalogue, const char* function) {
  std::string name;
  if (!ScriptString(L, 1, name)) {
    return nullptr;
  }
  const Record* record = catalogue.Find(name);
  if (!record) {
    CPLog::Instance().Write(0, "%s: \"%s\" is in no catalogue\n", function,
                            MakeLogSafe(name).c_str());
  }
  return record;
}

// Pushes the text stored under the key. The push uses an explicit length, so the text is not cut
// at a NUL byte.
void PushText(lua_State* L, CPGameData& data, const std::string& key) {
  const std::string& text = data.GetString(key);
  lua_pushlstring(L, text.data(), text.size());
}

int GetWeaponInfo(lua_State* L) {
  CPGameData* data = GetGameData();
  const CPWeaponRecord* r = data ? FindItem(L, data->GetWeapons(), "GetWeaponInfo") : nullptr;
  if (!r) {
    return 0;
  }
  PushText(L, *data, r->textKey);
  for (double value : {double(r->price), double(r->pelletsPerShot), double(r->float1),
                       double(r->int1), double(r->damagePerProjectile), double(r->float2),
                       double(r->fullLoad), double(r->shotsPerSecond), double(r->float3)}) {
    lua_pushnumber(L, value);
  }
  PushText(L, *data, r->secondTextKey);
  lua_pushnumber(L, r->levelRequirement);
  // 12 is the text key, nine numbers, the second text and the level requirement: 1 + 9 + 1 + 1.
  return 12;
}

int GetMineInfo(lua_State* L) {
  CPGameData* data = GetGameData();
  const CPMineRecord* r = data ? FindItem(L, data->GetMines(), "GetMineInfo") : nullptr;
  if (!r) {
    return 0;
  }
  PushText(L, *data, r->textKey);
  for (double value : {double(r->price), double(r->int1), double(r->float1), double(r->float2),
                       double(r->int2), double(r->float3), double(r->float4), double(r->float5)}) {
    lua_pushnumber(L, value);
  }
  PushText(L, *data, r->secondTextKey);
  lua_pushnumber(L, r->levelRequirement);
  // 11 is the text key, eight numbers, the second text and the level: 1 + 8 + 1 + 1.
  return 11;
}

int GetSuperWeaponInfo(lua_State* L) {
  CPGameData* data = GetGameData();
  const CPSuperWeaponRecord* r =
      data ? FindItem(L, data->GetSuperWeapons(), "GetSuperWeaponInfo") : nullptr;
  if (!r) {
    return 0;
  }
  PushText(L, *data, r->textKey);
  lua_pushnumber(L, r->price);
  PushText(L, *data, r->secondTextKey);
  lua_pushnumber(L, r->levelRequirement);
  return 4;
}

// Bumpers, equipment and armor share this record layout. A null record, from a failed lookup,
// pushes nothing and returns 0.
int PushPartInfo(lua_State* L, CPGameData& data, const CPPartRecord* r) {
  if (!r) {
    return 0;
  }
  PushText(L, data, r->textKey);
  lua_pushnumber(L, r->price);
  lua_pushnumber(L, r->value);
  PushText(L, data, r->secondTextKey);
  lua_pushnumber(L, r->levelRequirement);
  return 5;
}

int GetBumperInfo(lua_State* L) {
  CPGameData* data = GetGameData();
  return data ? PushPartInfo(L, *data, FindItem(L, data->GetBumpers(), "GetBumperInfo")) : 0;
}

int GetEquipmentInfo(lua_State* L) {
  CPGameData* data = GetGameData();
  return data ? PushPartInfo(L, *data, FindItem(L, data->GetEquipment(), "GetEquipmentInfo")) : 0;
}

int GetArmorInfo(lua_State* L) {
  CPGameData* data = GetGameData();
  return data ? PushPartInfo(L, *data, FindItem(L, data->GetArmor(), "GetArmorInfo")) : 0;
}

int GetEngineInfo(lua_State* L) {
  CPGameData* data = GetGameData();
  const CPEngineRecord* r = data ? FindItem(L, data->GetEngines(), "GetEngineInfo") : nullptr;
  if (!r) {
    return 0;
  }
  PushText(L, *data, r->textKey);
  lua_pushnumber(L, r->price);
  for (float value : r->values) {
    lua_pushnumber(L, value);
  }
  PushText(L, *data, r->secondTextKey);
  lua_pushnumber(L, r->levelRequirement);
  // The count 9 is four fixed pushes plus one per entry in values, so it matches only when values
  // has five entries.
  return 9;
}

// The count and the table of the names on offer, leaving out the non-empty
// names of `held`. The table is pushed above the arguments, so arguments given
// by mistake are left alone.
template <class Record>
void OfferNames(const CPGameData& data, const CPCatalogue<Record>& catalogue,
                std::initializer_list<const std::string*> held, CScriptResults& results) {
  // Items whose level requirement is above the limit are left out. Example: at mission 3, a
  // level-4 item is hidden and a level-3 item is offered. With everything unlocked, every item up
  // to level 15 is offered.
  const int32_t limit = data.allUnlocked ? kAllLevels : data.currentMission;
  std::vector<const std::string*> names;
  for (const auto& [name, record] : catalogue.GetEntries()) {
    if (record.levelRequirement > limit) {
      continue;
    }
    bool isHeld = false;
    for (const std::string* slot : held) {
      // An empty slot matches nothing, so an unfilled slot never hides an item.
      isHeld = isHeld || (!slot->empty() && *slot == name);
    }
    if (!isHeld) {
      // These are pointers into the catalogue's entries, which stay alive until the results below
      // are written.
      names.push_back(&name);
    }
  }
  // The count comes first and the table second, matching what scripts expect.
  results.AddNumber(double(names.size()));
  results.BeginTable();
  for (const std::string* name : names) {
    results.AddString(*name);
  }
  results.EndTable();
}

void GetWeaponNames(lua_State*, CScriptResults& results) {
  const CPGameData* data = GetGameData();
  if (!data) {
    return;
  }
  const CPCarSetup& setup = data->GetEditedCarSetup();
  OfferNames(*data, data->GetWeapons(), {&setup.weapon1, &setup.weapon2, &setup.weapon3}, results);
}

void GetMineNames(lua_State*, CScriptResults& results) {
  if (const CPGameData* data = GetGameData()) {
    OfferNames(*data, data->GetMines(), {&data->GetEditedCarSetup().mine}, results);
  }
}

void GetSuperWeaponNames(lua_State*, CScriptResults& results) {
  const CPGameData* data = GetGameData();
  if (!data) {
    return;
  }
  // The car carries at most three charges.
  if (data->GetEditedCarSetup().superWeaponCount >= 3) {
    // An empty catalogue keeps the result shape: a count of 0 and an empty table.
    OfferNames(*data, CPCatalogue<CPSuperWeaponRecord>(), {}, results);
  } else {
    OfferNames(*data, data->GetSuperWeapons(), {}, results);
  }
}

void GetBumperNames(lua_State*, CScriptResults& results) {
  if (const CPGameData* data = GetGameData()) {
    OfferNames(*data, data->GetBumpers(), {&data->GetEditedCarSetup().bumper}, results);
  }
}

void GetEquipmentNames(lua_State*, CScriptResults& results) {
  const CPGameData* data = GetGameData();
  if (!data) {
    return;
  }
  const CPCarSetup& setup = data->GetEditedCarSetup();
  OfferNames(*data, data->GetEquipment(), {&setup.equipment1, &setup.equipment2}, results);
}

void GetArmorNames(lua_State*, CScriptResults& results) {
  if (const CPGameData* data = GetGameData()) {
    OfferNames(*data, data->GetArmor(), {&data->GetEditedCarSetup().armor}, results);
  }
}

void GetEngineNames(lua_State*, CScriptResults& results) {
  if (const CPGameData* data = GetGameData()) {
    OfferNames(*data, data->GetEngines(), {&data->GetEditedCarSetup().engine}, results);
  }
}

// Answers nothing for a non-string argument. Otherwise it pushes whether any of the seven
// catalogues knows the name.
int IsValidGameDataName(lua_State* L) {
  const CPGameData* data = GetGameData();
  std::string name;
  if (!data || !ScriptString(L, 1, name)) {
    return 0;
  }
  const bool known = data->FindWeapon(name) || data->FindMine(name) ||
                     data->FindSuperWeapon(name) || data->FindBumper(name) ||
                     data->FindEquipment(name) || data->FindArmor(name) || data->FindEngine(name);
  lua_pushboolean(L, known);
  return 1;
}

// The push order is three weapons, two equipment slots, bumper, engine, armor, super weapon,
// charge count and mine, giving 11 values. SetCarInfo reads the same order, with the count at
// argument 10 and the mine at argument 11.
int PushSetup(lua_State* L, const CPCarSetup& setup) {
  for (const std::string* name :
       {&setup.weapon1, &setup.weapon2, &setup.weapon3, &setup.equipment1, &setup.equipment2,
        &setup.bumper, &setup.engine, &setup.armor, &setup.superWeapon}) {
    lua_pushlstring(L, name->data(), name->size());
  }
  lua_pushnumber(L, setup.superWeaponCount);
  lua_pushlstring(L, setup.mine.data(), setup.mine.size());
  return 11;
}

int GetCarInfo(lua_State* L) {
  const CPGameData* data = GetGameData();
  return data ? PushSetup(L, data->GetEditedCarSetup()) : 0;
}

int GetRealCarInfo(lua_State* L) {
  const CPGameData* data = GetGameData();
  return data ? PushSetup(L, data->GetWorkingCarSetup()) : 0;
}

int SetCarInfo(lua_State* L) {
  CPGameData* data = GetGameData();
  if (!data) {
    return 0;
  }
  // The arguments that are names, all read before any is copied.
  constexpr int kNameArguments[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
  // texts[i] pairs with names[i] by position, so the last argument, 11, lands in mine.
  std::string_view texts[std::size(kNameArguments)];
  for (size_t i = 0; i < std::size(kNameArguments); ++i) {
    // A missing name would leave a slot the shop never set: keep the old setup.
    if (!ScriptText(L, kNameArguments[i], texts[i])) {
      CPLog::Instance().Write(0, "SetCarInfo: argument %d is no name; the car setup stays\n",
                              kNameArguments[i]);
      return 0;
    }
  }
  CPCarSetup setup;
  // This order must stay in step with kNameArguments and with PushSetup.
  std::string* const names[] = {
      &setup.weapon1, &setup.weapon2, &setup.weapon3, &setup.equipment1,  &setup.equipment2,
      &setup.bumper,  &setup.engine,  &setup.armor,   &setup.superWeapon, &setup.mine};
  for (size_t i = 0; i < std::size(names); ++i) {
    names[i]->assign(texts[i]);
  }
  // Only argument 10 is read as a number; all the others are names.
  setup.superWeaponCount = ScriptInt(L, 10);
  data->SetCarSetup(setup);
  return 0;
}

int CommitCarSettings(lua_State*) {
  if (CPGameData* data = GetGameData()) {
    data->CommitCarSetup();
  }
  return 0;
}

int AutoSetting(lua_State*) {
  if (CPGameData* data = GetGameData()) {
    data->AutoSetting();
  }
  return 0;
}

int SetMoney(lua_State* L) {
  if (CPGameData* data = GetGameData()) {
    data->SetMoney(ScriptFloat(L, 1));
  }
  return 0;
}

int GetMoney(lua_State* L) {
  const CPGameData* data = GetGameData();
  if (!data) {
    return 0;
  }
  lua_pushnumber(L, data->GetMoney());
  return 1;
}

// The list functions go through ScriptNative, which hands them a CScriptResults to fill. The
// others push onto the Lua stack themselves.
const luaL_Reg kFunctions[] = {
    {"GetWeaponInfo", GetWeaponInfo},
    {"GetMineInfo", GetMineInfo},
    {"GetSuperWeaponInfo", GetSuperWeaponInfo},
    {"GetBumperInfo", GetBumperInfo},
    {"GetEquipmentInfo", GetEquipmentInfo},
    {"GetArmorInfo", GetArmorInfo},
    {"GetEngineInfo", GetEngineInfo},
    {"GetWeaponNames", ScriptNative<GetWeaponNames>},
    {"GetMineNames", ScriptNative<GetMineNames>},
    {"GetSuperWeaponNames", ScriptNative<GetSuperWeaponNames>},
    {"GetBumperNames", ScriptNative<GetBumperNames>},
    {"GetEquipmentNames", ScriptNative<GetEquipmentNames>},
    {"GetArmorNames", ScriptNative<GetArmorNames>},
    {"GetEngineNames", ScriptNative<GetEngineNames>},
    {"IsValidGameDataName", IsValidGameDataName},
    {"GetCarInfo", GetCarInfo},
    {"SetCarInfo", SetCarInfo},
    {"CommitCarSettings", CommitCarSettings},
    {"GetRealCarInfo", GetRealCarInfo},
    {"AutoSetting", AutoSetting},
    {"SetMoney", SetMoney},
    {"GetMoney", GetMoney},
    {nullptr, nullptr},
};

}  // namespace

// Returns the static table; the caller stops at the null entry.
const luaL_Reg* ShopScriptFunctions() {
  return kFunctions;
}
