// The game's script functions for the player's profile, the difficulty and
// the medals, in their order of the first game table: "InitPlayer"() (the car
// setup of "DATA\player.dat"), "NewPlayer"(car) -> whether it was saved
// (starts a new profile under the profile name: no slot, mission 1, no
// medals, races passed 1; names the car and saves the profile to a free
// slot, never over another save),
// "SetPlayerName"(car) and "GetPlayerName"([car handle]), "SetProfileName"
// (renames the profile: its slot, mission, medals and races passed stay;
// names are cut at a NUL byte and at 255 bytes, with a log line) and
// "GetProfileName", "SetPlayerType"(dark side),
// "ClearGameData"(), "SetKills"(n), "SetDifficulty"/"GetDifficulty" (the
// configuration value "cam_speed"), "SetDifficult"/"GetDifficult" (the
// all-unlocked flag and the coefficients), the level's three medal times
// ("SetMedalTimes", "GetMedalTime"(0 to 2)) and the medal table
// ("SetLevelMedalTime"(level, time, medal), "GetLevelMedalTime"(level),
// "GetMedalsCount"(medal)). Indices out of range answer nothing, with a log
// line. Without game data (or a level, for the medal times) they do nothing.
#pragma once

struct luaL_Reg;

// Null-terminated table.
const luaL_Reg* ProfileScriptFunctions();
