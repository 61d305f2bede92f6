// The script functions of the computer cars and of the level's track line.
// The table of the computer cars' own functions is registered right after
// the vehicles' table; "GetAIPositions" and "GetAIDamage" stand in the
// vehicles' table and the track line's functions in the level's, each at its
// place among their names.
//
// Any car by handle (nothing, and no result, for a missing car):
// "ActivateAbilitiesAI"(car) -> its ability count, "SetAbilitiesCountAI"(car,
// n), "GetPlayerSpeedAI"(car) -> its driving model's speed, "PlayerNitroAI"(
// car, a [, b]) (one impulse, or with b a nitro run), "GetPlayerDirectionAI"(
// car) -> x, y, z. "GetAIDamage"(display key) -> the damage of the first car
// of the level's car list of that model, 0 when none; nothing without a
// level.
//
// "GetAIPositions"() -> 3 x the radar table's size and a table of x, y and a
// same-side flag per computer car: its screen place on the radar around the
// player's car, turned with the level camera, or past the screen's right
// edge when outside the radar; no results without a level.
//
// The track line is the level's path 0; without a level or a path the
// functions answer nothing (but "GetSplineLineCount", always 1):
// "GetSplineLinePoint"(n) -> the centre of the node n steps from the first
// (the last node past the end), "GetPlayerSplineAngle"([reset]) -> the level's
// heading and the heading of the node nearest the player's car,
// "GetClosestLineCenter"(x, y, z, n) -> x, y, 0.5 and the heading less a
// quarter turn of the first node within 20 of (x, y), moved n nodes back (a
// negative n forwards), or nothing.
#pragma once

struct lua_State;
struct luaL_Reg;

// Null-terminated table: "ActivateAbilitiesAI", "GetPlayerSpeedAI",
// "PlayerNitroAI", "SetAbilitiesCountAI", "GetPlayerDirectionAI".
const luaL_Reg* AIScriptFunctions();

int GetAIDamage(lua_State* L);
int GetAIPositions(lua_State* L);
int GetPlayerSplineAngle(lua_State* L);
int GetSplineLinePoint(lua_State* L);
int GetSplineLineCount(lua_State* L);
int GetClosestLineCenter(lua_State* L);
