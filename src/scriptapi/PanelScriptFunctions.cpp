/*
 * Lua C functions that draw the in-game panel from game state: the working car setup from the game
 * data and the player's car from the level. Each one shows or hides named panel elements, writes
 * slot texts and then calls RebuildVertices. UpdateGameInterface first hides every element it may
 * show, so the icons from the last update do not linger. PanelTimeText, PanelCounterText and
 * PanelBarSegments bound every number to its field. GetHelthBarCoord projects the car's box onto
 * the screen to place its health bar.
 */
#include "scriptapi/PanelScriptFunctions.h"

#include <lua.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Render/PBaseCamera.h"
#include "engine/Helpers.h"
#include "engine/ObjectHandle.h"
#include "engine/PConfig.h"
#include "engine/script/ScriptResults.h"
#include "level/PCamera.h"
#include "level/PLevel.h"
#include "scriptapi/ScriptArguments.h"
#include "ui/PInterface.h"
#include "vehicles/PVehicle.h"
#include "weapons/PWeaponKinds.h"
#include "world/PCarRoster.h"
#include "world/PGameData.h"

namespace {

// The bars' segment counts match the numbered windows, bullet1..bullet17 and
// overheat1..overheat12.
constexpr int kAmmunitionSegments = 17;
constexpr int kHeatSegments = 12;
constexpr int kWeaponPlaces = 3;
constexpr int kSuperCharges = 3;
// 5999 seconds, the longest time the "MM:SS" field can show, 99:59.
constexpr float kLongestClock = 99 * 60 + 59;
constexpr float kHealthBarScale = 0.47001317f;
// The screen coordinate pushed for a health bar that is not drawn.
constexpr float kOffScreen = -100;

// Hidden before InitGameInterface shows the setup's own icons; the names ending in "2" are the
// icons for the second equipment place.
constexpr const char* kInitHidden[] = {
    "krest",    "steel",     "steelfibre",   "titan",         "energy",       "engine1",
    "engine2",  "engine3",   "analyzer",     "repair",        "laser",        "bullets",
    "firerate", "damage",    "regeneration", "analyzer2",     "repair2",      "laser2",
    "bullets2", "firerate2", "damage2",      "regeneration2", "noequipment1", "noequipment2",
};

// Hidden on every update before ShowMines picks one of them.
constexpr const char* kMineIcons[] = {
    "contact", "emcontact", "timer", "nocontact", "emnocontact", "cassette", "no_mina", "mines",
};

CPInterface* Panel(lua_State* L) {
  return ScriptObject<CPInterface>(L, 1);
}

// dynamic_cast answers null when the player object is not a CPVehicle, and callers then draw
// nothing.
CPVehicle* PlayerVehicle() {
  CPLevel* level = GetLevel();
  return level ? dynamic_cast<CPVehicle*>(level->GetPlayerObject()) : nullptr;
}

const CPCarSetup* WorkingSetup() {
  const CPGameData* data = GetGameData();
  return data ? &data->GetWorkingCarSetup() : nullptr;
}

// For example, ("slot", 2) gives "slot2".
std::string Numbered(const char* prefix, int i) {
  return prefix + std::to_string(i);
}

// Shows the first `shown` of the numbered windows and hides the rest.
void ShowBar(CPInterface& panel, const char* prefix, int segments, int shown) {
  // With 17 segments and shown = 5, bullet1..bullet5 are shown and bullet6..bullet17 are hidden.
  for (int i = 1; i <= segments; ++i) {
    panel.ShowElement(Numbered(prefix, i), i <= shown);
  }
}

// The window of `name` moved onto the window of `place` and shown.
void ShowAt(CPInterface& panel, const std::string& name, const std::string& place) {
  // When the place has no position, the element is shown where it already is.
  if (const std::optional<PVector2> spot = panel.GetElementPosition(place)) {
    panel.SetElementPosition(name, spot->x, spot->y);
  }
  panel.ShowElement(name, true);
}

int InitGameInterface(lua_State* L) {
  CPInterface* panel = Panel(L);
  const CPCarSetup* setup = WorkingSetup();
  if (!panel || !setup) {
    return 0;
  }
  for (const char* name : kInitHidden) {
    panel->ShowElement(name, false);
  }
  // A setup with no armour shows the "krest" icon.
  panel->ShowElement(setup->armor.empty() ? "krest" : setup->armor, true);
  if (!setup->engine.empty()) {
    panel->ShowElement(setup->engine, true);
  }
  panel->ShowElement(setup->equipment1.empty() ? "noequipment1" : setup->equipment1, true);
  // The second equipment icon carries a "2" suffix, so "laser" is shown as "laser2".
  panel->ShowElement(setup->equipment2.empty() ? "noequipment2" : setup->equipment2 + "2", true);
  return 0;
}

void HideUpdatedElements(CPInterface& panel) {
  // An icon for every weapon a car can carry.
  for (const CPWeaponKind& weapon : WeaponKinds()) {
    // Weapons with no launch kind have no panel icons; both the plain and the "_off" icons of the
    // others are hidden.
    if (weapon.launch != EWeaponLaunch::kNone) {
      panel.ShowElement(weapon.name, false);
      panel.ShowElement(std::string(weapon.name) + "_off", false);
    }
  }
  for (const char* name : kMineIcons) {
    panel.ShowElement(name, false);
  }
  for (int i = 1; i <= kWeaponPlaces; ++i) {
    panel.ShowElement(Numbered("slot", i), false);
  }
  for (int i = 1; i <= kSuperCharges; ++i) {
    panel.ShowElement(Numbered("nosuper", i), false);
    panel.ShowElement(Numbered("super", i), false);
  }
}

void ShowWeapons(CPInterface& panel, const CPCarSetup& setup, const CPVehicle& car) {
  // Place k (1 to 3) reads weaponk; the vehicle's weapon index counts from 0, so index 1 lights
  // place 2.
  const std::string* weapons[] = {&setup.weapon1, &setup.weapon2, &setup.weapon3};
  for (int k = 1; k <= kWeaponPlaces; ++k) {
    const std::string& weapon = *weapons[k - 1];
    const std::string place = Numbered("slot", k);
    if (weapon.empty()) {
      panel.ShowElement(place, true);
      continue;
    }
    // The selected weapon is drawn with its plain icon and the others with their "_off" icons,
    // each moved onto its "slotK" window; an empty place shows the slot window itself.
    ShowAt(panel, car.GetWeapons().GetIndex() == k - 1 ? weapon : weapon + "_off", place);
  }
}

void ShowMines(CPInterface& panel, const CPVehicleWeapons& rack) {
  // Without ready mines, the "no_mina" icon is shown and the counter reads "00".
  if (!rack.AreMinesReady()) {
    panel.ShowElement("no_mina", true);
    panel.SetSlotText("mines", "00");
    return;
  }
  panel.ShowElement("mines", true);
  // The count times the factor, truncated to two digits: 3 mines with a factor of 2 show "06".
  panel.SetSlotText("mines",
                    PanelCounterText(double(rack.GetMineCount()) * rack.GetMineFactor(), 2));
  // The mine item's icon takes the position of the hidden "no_mina" window.
  ShowAt(panel, rack.GetMineItem(), "no_mina");
}

int UpdateGameInterface(lua_State* L) {
  CPInterface* panel = Panel(L);
  const CPCarSetup* setup = WorkingSetup();
  const CPVehicle* car = PlayerVehicle();
  if (!panel || !setup || !car) {
    return 0;
  }
  HideUpdatedElements(*panel);
  for (int i = 1; i <= kSuperCharges; ++i) {
    // With 2 charges, super1 and super2 are shown and nosuper3 is shown instead of super3.
    panel->ShowElement(Numbered(setup->superWeaponCount >= i ? "super" : "nosuper", i), true);
  }
  // Armour beyond its range (a repair past the maximum, damage past zero)
  // shows its bound.
  const float armour = std::clamp(car->armour, 0.0f, std::max(car->maxArmour, 0.0f));
  panel->SetSlotText("life", PanelCounterText(armour, 3));
  ShowWeapons(*panel, *setup, *car);
  const CPVehicleWeapons& weapons = car->GetWeapons();
  ShowMines(*panel, weapons);
  ShowBar(*panel, "bullet", kAmmunitionSegments,
          PanelBarSegments(weapons.GetCurrentLoad(), kAmmunitionSegments));
  // A weapon kind with no crosshair leaves the current cursor in place.
  if (const char* crosshair = WeaponCrosshair(weapons.GetKind())) {
    panel->SelectCursor(crosshair);
  }
  panel->RebuildVertices();
  return 0;
}

int UpdateScore(lua_State* L) {
  if (CPInterface* panel = Panel(L)) {
    // lua_tonumber gives 0 for a missing or non-numeric score, so the counter reads "00000".
    panel->SetSlotText("score", PanelCounterText(lua_tonumber(L, 2), 5));
  }
  return 0;
}

int EngineState(lua_State* L) {
  CPInterface* panel = Panel(L);
  const CPCarSetup* setup = WorkingSetup();
  if (panel && setup && !setup->engine.empty()) {
    panel->ShowElement(setup->engine, lua_toboolean(L, 2) != 0);
  }
  return 0;
}

int UpdateTime(lua_State* L) {
  CPInterface* panel = Panel(L);
  const CPLevel* level = GetLevel();
  if (!panel || !level) {
    return 0;
  }
  panel->SetSlotText("time", PanelTimeText(level->GetCountdown()));
  const CPVehicle* car = PlayerVehicle();
  // Without a car the heat bar shows no segments; the temperature is used as a level where 1
  // lights all 12.
  const float heat = car ? car->engineTemperature : 0.0f;
  ShowBar(*panel, "overheat", kHeatSegments, PanelBarSegments(heat, kHeatSegments));
  const CPGameData* data = GetGameData();
  panel->SetSlotText("kills", PanelCounterText(data ? data->kills : 0, 5));
  panel->RebuildVertices();
  return 0;
}

void SetPlayersPanel(lua_State*, CScriptResults& results) {
  const CPVehicle* car = PlayerVehicle();
  CPGameData* data = GetGameData();
  if (!car || !data) {
    return;
  }
  // 64-bit products of the integer parts: no wrap can reorder the table.
  std::vector<std::pair<int64_t, const char*>> scores;
  // The roster lists the models in the panel's order.
  for (const CPCarModel& model : GetCarRoster()) {
    int64_t score = 0;
    if (car->GetModelName() == model.key) {
      // The player's own model is scored from the live round record instead of the stored panel
      // values.
      score = int64_t(data->roundRecord.currentRound) * data->roundRecord.panelIndex;
    } else {
      const std::array<float, 5>& values = data->playersPanel[model.key];
      // The other models multiply the truncated first and fifth stored values.
      score = int64_t(TruncateToInt(values[0])) * TruncateToInt(values[4]);
    }
    scores.emplace_back(score, model.displayKey);
  }
  // Ascending score; stable_sort keeps roster order for ties, so scores 4, 0, 4 give the second,
  // first, third model.
  std::stable_sort(scores.begin(), scores.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  results.BeginTable();
  for (const auto& entry : scores) {
    results.AddString(entry.second);
  }
  results.EndTable();
}

int PushOffScreen(lua_State* L) {
  lua_pushnumber(L, kOffScreen);
  lua_pushnumber(L, kOffScreen);
  lua_pushnumber(L, 0);
  return 3;
}

int GetHelthBarCoord(lua_State* L) {
  CPLevel* level = GetLevel();
  // Three numbers are pushed on every path after this check; without a level or stack room nothing
  // is pushed.
  if (!level || !lua_checkstack(L, 3)) {
    return 0;
  }
  const CPVehicle* car = ScriptObject<CPVehicle>(L, 1);
  const CPCamera* chase = level->GetCameraObject();
  const CPPerspectiveCamera* view = chase ? chase->GetViewCamera().Get() : nullptr;
  if (!car || !view) {
    return PushOffScreen(L);
  }
  const PVector3 look = Vec3Normalize(view->GetTarget() - view->GetEye());
  const PVector3 toCar = Vec3Normalize(car->GetPosition() - view->GetEye());
  // The angle between the view direction and the direction to the car is compared with the
  // camera's field of view; a larger angle places the bar off screen.
  if (SafeAcos(Vec3Dot(look, toCar)) > view->GetFov()) {
    return PushOffScreen(L);
  }
  // The car's box shrunk to half about its centre: the bar sits at the top
  // left of the car's body, not of its bounds.
  const CPBoundingBox::Corners corners =
      car->GetBoundingBox().GetCornersPlacedBy(car->GetWorldMatrix());
  // Each of the 8 corners contributes one eighth, giving their mean.
  PVector3 centre(0, 0, 0);
  for (const PVector3& corner : corners) {
    centre = centre + corner * 0.125f;
  }
  float left = 1e30f;
  float top = 1e30f;
  for (const PVector3& corner : corners) {
    // Each corner is pulled halfway to the centre before it is projected.
    const PVector3 point = centre + (corner - centre) * 0.5f;
    const PVector4 p = Vec3Transform(point, view->GetViewProjection());
    // A zero w is replaced with a tiny value so the perspective divide never divides by zero.
    const float w = p.w != 0 ? p.w : 1e-6f;
    left = std::min(left, p.x / w);
    // Projected y points up while screen y points down, so the negated y gives the top edge.
    top = std::min(top, -p.y / w);
  }
  // Maps -1..1 to pixels: left = -1 gives 0 and left = 1 gives the screen width.
  lua_pushnumber(L, (left + 1) * float(g_Settings.screenWidth) / 2);
  lua_pushnumber(L, (top + 1) * float(g_Settings.screenHeight) / 2);
  // The bar's width shrinks linearly as damageLevel rises toward 100.
  lua_pushnumber(L, (100 - car->damageLevel) * kHealthBarScale);
  return 3;
}

const luaL_Reg kTable[] = {
    {"InitGameInterface", InitGameInterface},
    {"UpdateGameInterface", UpdateGameInterface},
    {"UpdateScore", UpdateScore},
    {"UpdateTime", UpdateTime},
    {"EngineState", EngineState},
    {"SetPlayersPanel", ScriptNative<SetPlayersPanel>},
    {"GetHelthBarCoord", GetHelthBarCoord},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* PanelScriptFunctions() {
  return kTable;
}

std::string PanelTimeText(float seconds) {
  const float t = std::isnan(seconds) ? 0.0f : std::clamp(seconds, 0.0f, kLongestClock);
  // For 125.7 seconds, minutes = int(2.095) = 2 and the seconds are int(5.7) = 5, giving "02:05";
  // NaN and negative values read "00:00".
  const int minutes = int(t * 0.016666668f);
  // The clamp keeps the seconds between 0 and 59 however the float product rounds the minutes.
  const int rest = std::clamp(int(t - 60.0f * float(minutes)), 0, 59);
  char text[16];
  std::snprintf(text, sizeof(text), "%02d:%02d", minutes, rest);
  return text;
}

std::string PanelCounterText(double value, int digits) {
  // Up to 9 digits the largest value, 999999999, fits an int and the 16-byte buffer.
  digits = std::clamp(digits, 1, 9);
  const double largest = std::pow(10.0, digits) - 1;
  // For 3 digits, 1234.9 gives "999", -5 gives "000" and NaN gives "000"; for 5 digits, 42 gives
  // "00042".
  const double bounded = std::isnan(value) ? 0.0 : std::clamp(std::trunc(value), 0.0, largest);
  char text[16];
  std::snprintf(text, sizeof(text), "%0*d", digits, int(bounded));
  return text;
}

int PanelBarSegments(float level, int segments) {
  if (std::isnan(level)) {
    return 0;
  }
  // 0.5 of 17 gives floor(9.0) = 9; 1.2 of 12 gives 14, which is held to 12; negative levels give
  // 0.
  const double lit = std::floor(double(level) * segments + 0.5);
  return int(std::clamp(lit, 0.0, double(segments)));
}
