// The game's script functions for the in-game panel (the head-up display),
// in their order of the first game table:
// "InitGameInterface"(panel): the armour, engine and equipment icons of the
//   working car setup;
// "UpdateGameInterface"(panel): super-weapon charges, the armour counter
//   ("life"), the three weapon places, the mine place ("mines"), the
//   ammunition bar ("bullet1".."bullet17") and the crosshair of the player
//   car's weapon kind;
// "UpdateScore"(panel, score): the "score" counter;
// "UpdateTime"(panel): the countdown ("time", minutes and seconds), the
//   engine-heat bar ("overheat1".."overheat12") and the "kills" counter;
// "EngineState"(panel, on): shows or hides the setup's engine icon;
// "SetPlayersPanel"() -> the six cars' display keys ordered by score;
// "GetHelthBarCoord"(car) -> x, y, width of the car's health bar on the
//   screen, or -100, -100, 0 when the view camera does not face it.
// A missing panel, level or car makes a call do nothing (or answer nothing);
// element and slot names the panel lacks are skipped.
//
// Every counter stays inside its field whatever the game holds: armour
// between 0 and its maximum (and three digits), the clock between 00:00 and
// 99:59, the counters at their digit count, and the bars count their own
// segments only.
#pragma once

#include <string>

struct luaL_Reg;

// Null-terminated table.
const luaL_Reg* PanelScriptFunctions();

// The panel's texts, each bounded to its field.
// "%02d:%02d" of a countdown in seconds, 00:00 to 99:59.
std::string PanelTimeText(float seconds);
// A counter of `digits` digits, the value truncated and held to 0 .. 10^digits - 1.
std::string PanelCounterText(double value, int digits);
// How many of `segments` bar segments a level (1 = full) lights: the level
// times the segments rounded half up, held to 0 .. segments.
int PanelBarSegments(float level, int segments);
