// The game's script functions for the player, the vehicles, the weapons and
// scene objects, in their order of the first game table (the scene-object
// ones are in SceneObjectScriptFunctions.h, the weapons' in
// WeaponScriptFunctions.h).
//
// The player's car is the level's player vehicle: "GetPlayerSpeed",
// "GetPlayerDirection", "GetPlayerMass", "GetPlayerDamage", "GetNitro",
// "ActivateAbilities", "SetAbilitiesCount", "PlayerNitro",
// "PlayerApplyImpulse", "StopPlayerCar", "LockPlayer", "LockPlayers",
// "IsDead", "IsDamageMsg", "IsPlayerMoveForward", "IsPlayerMovingBackwards",
// "IsPlayerDead", "GetActiveCar", and the tuning aid "Pup", "Pdown", "Pleft",
// "Pright". Without a level or a player car a function that answers a value
// answers nothing (or the fixed default: "GetPlayerSpeed" 0, "IsDead" true,
// "IsDamageMsg" false) and the others do nothing. Any car by handle:
// "SetCarParams", "SetBrake", "Spawn", "ThrowPlayer", "IsInGloom". The game
// data: "SetMaxAbilityCount", "GetPlayerMana", "SetPlayerMana". The time
// scale: "SetTemp" (a number from 0 to kMaxTimeScale, else an argument
// error), "GetTemp". "DrawLine" adds an opaque red line to the frame.
//
// A car handle that names no live vehicle is a missing car.
#pragma once

struct luaL_Reg;

#include <string>

// Null-terminated table.
const luaL_Reg* VehicleScriptFunctions();
// The asset key of a car's display key ("gaz_z110" -> "gaz_3110_main"); a
// key outside the table stays as it is.
std::string CarAssetKey(const std::string& display);
