// The game's script functions for the shop and the car setups, in their order
// of the first game table. Item information ("GetWeaponInfo", "GetMineInfo",
// "GetSuperWeaponInfo", "GetBumperInfo", "GetEquipmentInfo", "GetArmorInfo",
// "GetEngineInfo"(name)) answers a record's fields with its text keys as texts,
// or nothing (and a log line) for a name the catalogue lacks. Item lists
// ("Get…Names"()) answer a count and a table of the names on offer at the
// current mission (every level when all is unlocked), less those the edited
// setup holds. "IsValidGameDataName"(name), "GetCarInfo"() and
// "GetRealCarInfo"() (the edited and the working setup's eleven fields),
// "SetCarInfo"(nine names, count, mine), "CommitCarSettings"(),
// "AutoSetting"(), "SetMoney"(amount) (an amount below zero is refused) and
// "GetMoney"(). Without game data they answer nothing.
#pragma once

struct luaL_Reg;

// Null-terminated table.
const luaL_Reg* ShopScriptFunctions();
