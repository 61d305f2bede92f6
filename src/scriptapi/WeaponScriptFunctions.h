// The game's script functions for shots and the vehicles' weapons. Their
// table entries stand among the player's and vehicles' functions
// (VehicleScriptFunctions) and the level's ("StartLighting", "SmartBomb",
// LevelScriptFunctions), each at its place in the registration order.
//
// "Shot"(prototype, object, x, y, z) launches a shot of the prototype at the
//   point (x, y, z) of the object's frame, with no direction; the prototype
//   name is required (a Lua error otherwise), and nothing happens without
//   the object, a level or while the level is stopped;
// "Explosion"(prototype, x, y, z) launches a shot of the prototype at the
//   point with no direction, level or not; "DirectionalExplosion"(prototype,
//   x, y, z, dx, dy, dz) the same along the direction; without a prototype
//   name (nil or no string or number) nothing is launched;
// "PlayerShot"() marks that the player fired (the level's player-fired flag);
// "SetWeaponPos"(x, y, z, target) aims the level's player vehicle's weapon at
//   the point (or the target object's middle) and fires it while its trigger
//   is held;
// "SetShot"(car, on) holds or releases the car's trigger: it holds only while
//   the car has a weapon that is not empty; holding the flame thrower's
//   starts its burning at once;
// "SetMineShot"(car, on) the mine trigger, held only while a mine is ready
//   and the mines are not used up;
// "SetCurrentWeapon"(car, name) makes the car's descendant of that name
//   (required string) its weapon model, none when it has none;
// "SetPrevWeapon"(car), "SetNextWeapon"(car) select the car's previous or
//   next weapon;
// "DamagePlayer"(car, amount) -> false once the car's armour is used up
//   (true for a missing car); "KillPlayer"(car) takes the car out;
// "UpdateTrasser"(crack) -> state [, car]: one step of a lightning crack made
//   by "StartLighting": 1 while it grows (it is drawn this frame), 0 with the
//   car it reached (again at each call while the car stays in its way), -1
//   once it has run out (or for a crack that is gone);
// "StartLighting"(name, x, y, z, dx, dy, dz) -> crack: a lightning crack of
//   that name from (x, y, z) along (dx, dy, dz); a null handle without the
//   weapons system.
// "SmartBomb"() spends one super-weapon charge of the working car setup:
//   with a charge left it launches the shot "super" (the flash), takes the
//   charge off and tells "gamemenu" ("update_game_interface"); without one,
//   or without game data, nothing happens.
// Handles that name no live object of the expected class are missing
// objects.
#pragma once

#include <lua.hpp>

namespace weaponscript {

int Shot(lua_State* L);
int Explosion(lua_State* L);
int DirectionalExplosion(lua_State* L);
int PlayerShot(lua_State* L);
int SetWeaponPos(lua_State* L);
int SetShot(lua_State* L);
int SetMineShot(lua_State* L);
int SetCurrentWeapon(lua_State* L);
int SetPrevWeapon(lua_State* L);
int SetNextWeapon(lua_State* L);
int DamagePlayer(lua_State* L);
int KillPlayer(lua_State* L);
int UpdateTrasser(lua_State* L);
int StartLighting(lua_State* L);
int SmartBomb(lua_State* L);

}  // namespace weaponscript
