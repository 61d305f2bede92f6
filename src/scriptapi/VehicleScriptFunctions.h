// The game's script functions for the player, the vehicles, the weapons and
// scene objects, in their order of the first game table. So far:
// "SetCarParams"(car, throttle, steering) sets a car's drive input (none
// while the car is locked; throttle 0 while its nitro is held);
// "GetActiveCar"() answers the display key of the player's car ("" for a
// model without one); "SetTemp"(scale) sets the global time scale, "GetTemp"()
// answers it (no level needed); "PlayerNitro"(strength [, seconds]) gives the
// level's player car one nitro push, or with a duration starts a nitro run;
// "DrawLine"(x1, y1, z1, x2, y2, z2) adds an opaque red line to the frame;
// "SetBrake"(car, on) works a car's brake. A car handle that names no live
// vehicle does nothing. The weapons' functions among them are described in
// WeaponScriptFunctions.h.
#pragma once

struct luaL_Reg;

// Null-terminated table.
const luaL_Reg* VehicleScriptFunctions();
