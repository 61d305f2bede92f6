/*
 * Lua functions for computer cars and for the level's track line. The five in kFunctions take a
 * car handle as argument 1 and give no results when it resolves to no vehicle; AIScriptFunctions
 * hands that table out, while the other functions are reached one by one. GetAIPositions lays out
 * radar dots from the game data's car positions, the player's car and the camera. The track-line
 * functions work on the level's path 0, and GetPlayerSplineAngle keeps its place on it between
 * calls in g_rememberedNode, as an index rather than a pointer.
 */
#include "scriptapi/AIScriptFunctions.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/ObjectHandle.h"
#include "engine/PConfig.h"
#include "engine/PolylineQueries.h"
#include "level/PCamera.h"
#include "level/PLevel.h"
#include "scriptapi/ScriptArguments.h"
#include "scriptapi/VehicleScriptFunctions.h"
#include "vehicles/PCar.h"
#include "vehicles/PVehicle.h"
#include "world/PCarRoster.h"
#include "world/PGameData.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kQuarterTurn = 1.5707964f;
// Search radius, in world units, for nodes near a point; the squared form lets distance tests skip
// the square root.
constexpr float kLineRadius = 20;
constexpr float kLineRadiusSquared = kLineRadius * kLineRadius;

CPVehicle* Car(lua_State* L) {
  return ScriptObject<CPVehicle>(L, 1);
}

// Only reports the car's ability count; it changes nothing.
int ActivateAbilitiesAI(lua_State* L) {
  const CPVehicle* car = Car(L);
  if (!car) {
    return 0;
  }
  lua_pushnumber(L, car->GetAbilityCount());
  return 1;
}

int SetAbilitiesCountAI(lua_State* L) {
  if (CPVehicle* car = Car(L)) {
    car->SetAbilityCount(ScriptInt(L, 2));
  }
  return 0;
}

int GetPlayerSpeedAI(lua_State* L) {
  const CPVehicle* car = Car(L);
  if (!car) {
    return 0;
  }
  const CPCar* model = car->GetCar();
  // A car without a driving model still answers, with speed 0.
  lua_pushnumber(L, model ? model->GetSpeed() : 0.0f);
  return 1;
}

int PlayerNitroAI(lua_State* L) {
  CPVehicle* car = Car(L);
  if (!car) {
    return 0;
  }
  // Counted by stack size, so a third argument given as nil still picks StartNitro.
  if (lua_gettop(L) >= 3) {
    car->StartNitro(ScriptFloat(L, 2), ScriptFloat(L, 3));
  } else {
    car->NitroImpulse(ScriptFloat(L, 2));
  }
  return 0;
}

int GetPlayerDirectionAI(lua_State* L) {
  const CPVehicle* car = Car(L);
  if (!car) {
    return 0;
  }
  // The car's local -Y axis turned into world space and normalized; ScriptPushVector leaves its
  // three components as the results.
  ScriptPushVector(L, Vec3Normalize(Vec3TransformCoord(
                          PVector3(0, -1, 0), MatrixRotationQuaternion(car->GetOrientation()))));
  return 3;
}

}  // namespace

int GetAIDamage(lua_State* L) {
  const CPLevel* level = GetLevel();
  if (!level) {
    return 0;
  }
  std::string display;
  ScriptString(L, 1, display);
  const std::string key = CarAssetKey(display);
  float damage = 0;
  // Objects that are not vehicles are skipped, and the first match wins.
  for (const auto& object : level->GetCars()) {
    if (const auto* car = dynamic_cast<const CPVehicle*>(object.Get());
        car && car->GetModelName() == key) {
      damage = car->damageLevel;
      break;
    }
  }
  lua_pushnumber(L, damage);
  return 1;
}

// ---- the radar ----

namespace {

// The radar's corner of the screen, in pixels from the right edge and the top.
constexpr float kRadarCentreFromRight = 109;
constexpr float kRadarCentreTop = 100;
// Pixels per level extent: a car one extent away from the player lands 500 pixels from the radar's
// centre.
constexpr float kRadarScale = 500;
constexpr float kRadarLeftFromRight = 205;
// Only the radar's left and bottom edges are tested; a dot beyond either is sent off screen.
constexpr float kRadarBottom = 200;
constexpr float kOffScreenPastRight = 50;

// Sets t[index] = value on the table at the top of the stack, bypassing metamethods.
void SetField(lua_State* L, int index, float value) {
  lua_pushnumber(L, value);
  lua_rawseti(L, -2, index);
}

}  // namespace

int GetAIPositions(lua_State* L) {
  const CPLevel* level = GetLevel();
  const CPGameData* data = GetGameData();
  if (!level || !data) {
    return 0;
  }
  // The larger extent sets the scale, so both axes shrink alike.
  const float extent = std::max(level->GetExtentX(), level->GetExtentY());
  const float width = float(g_Settings.screenWidth);
  const CPCamera* camera = level->GetCameraObject();
  // Rotates world offsets by the camera's yaw less a quarter turn, so the radar turns with the
  // view.
  const PMatrix turn = MatrixRotationZ((camera ? camera->GetYaw() : 0.0f) - kQuarterTurn);
  // Without a player's car the dots are placed around the origin, none on
  // the player's side.
  const auto* player = dynamic_cast<const CPVehicle*>(level->GetPlayerObject());
  const PVector3 centre = player ? player->GetPosition() : PVector3();
  const int32_t flags = player ? player->GetFlags() : 0;

  // The first result counts table entries, three per car.
  const int count = 3 * int(data->carPositions.size());
  lua_pushnumber(L, count);
  lua_createtable(L, count, 0);
  int index = 1;
  for (const auto& [key, at] : data->carPositions) {
    const PVector3 r = Vec3TransformCoord(PVector3(at[0] - centre.x, -(at[1] - centre.y), 0), turn);
    // Example: screen width 800, extent 1000, a turn that leaves the offset as it is and a car 100
    // east of the player give x = 800 - 109 + 100 * 500 / 1000 = 741 and y = 100, both inside the
    // radar.
    float x = width - kRadarCentreFromRight + r.x * kRadarScale / extent;
    const float y = kRadarCentreTop + r.y * kRadarScale / extent;
    if (x < width - kRadarLeftFromRight || y > kRadarBottom) {
      x = width + kOffScreenPastRight;
    }
    const ECarSide side = CarSide(key);
    // Without a player's car flags is 0, so every dot reads false.
    const bool sameSide = ((flags & kVehicleLightSide) && side == ECarSide::kLight) ||
                          ((flags & kVehicleDarkSide) && side == ECarSide::kDark);
    SetField(L, index, x);
    SetField(L, index + 1, y);
    lua_pushboolean(L, sameSide);
    // Entries lie flat as x, y and flag per car, at 1-based indices 3k+1 to 3k+3.
    lua_rawseti(L, -2, index + 2);
    index += 3;
  }
  return 2;
}

// ---- the track line ----

namespace {

// Path 0 of the level, or null without a level, a path or any node, so callers may count on a
// first node.
CPPath* TrackLine() {
  CPLevel* level = GetLevel();
  CPPath* path = level ? level->GetPath(0) : nullptr;
  return path && !path->IsEmpty() ? path : nullptr;
}

// Steps along the line from `node`, stopping at its ends. Wide enough for
// the negation of any int a script gives.
CPPathNode* Walk(CPPathNode* node, int64_t steps) {
  // node must not be null; with 0 steps it comes back as it is.
  for (; steps > 0 && node->next; --steps) {
    node = node->next;
  }
  for (; steps < 0 && node->previous; ++steps) {
    node = node->previous;
  }
  return node;
}

// The node's 0-based position from the first; a node not on the path, or null, yields the node
// count.
int32_t IndexOf(CPPath& path, const CPPathNode* node) {
  int32_t index = 0;
  for (const CPPathNode* at = path.GetFirstNode(); at && at != node; at = at->next) {
    ++index;
  }
  return index;
}

// The remembered node, kept by its place on the line: a node of a deleted
// level is never touched, and the place carries over to the next level.
int32_t g_rememberedNode = -1;

}  // namespace

int GetSplineLineCount(lua_State* L) {
  lua_pushnumber(L, 1);
  return 1;
}

int GetSplineLinePoint(lua_State* L) {
  CPPath* path = TrackLine();
  if (!path) {
    return 0;
  }
  const int32_t n = ScriptInt(L, 1);
  // A negative n is clamped to 0 and gives the first node; any n past the end gives the last.
  ScriptPushVector(L, Walk(path->GetFirstNode(), n > 0 ? n : 0)->centre);
  return 3;
}

int GetPlayerSplineAngle(lua_State* L) {
  CPLevel* level = GetLevel();
  CPPath* path = TrackLine();
  const CPGameObject* player = level ? level->GetPlayerObject() : nullptr;
  if (!path || !player) {
    return 0;
  }
  // A negative remembered place, as at the start, or any truthy argument forces a reset.
  bool reset = g_rememberedNode < 0;
  for (int i = 1; i <= lua_gettop(L); ++i) {
    reset = reset || lua_toboolean(L, i) != 0;
  }
  if (reset) {
    // A reset starts from the path's current node, or the first when it has none.
    g_rememberedNode = path->GetCurrentNode() ? IndexOf(*path, path->GetCurrentNode()) : 0;
  }
  // Walk clamps the remembered place to the last node if this level's line is shorter.
  CPPathNode* node = Walk(path->GetFirstNode(), g_rememberedNode);
  float radius = kLineRadius;
  // The search starts from node and may move it; the node it leaves is read back as the new
  // remembered place. No node found gives angle 0.
  float angle = path->FindNearestLineNode(player->GetPosition(), radius, 0, &node).value_or(0);
  g_rememberedNode = IndexOf(*path, node);
  // fmod keeps the sign, so a negative angle is lifted into 0 up to 2π: -0.5 becomes about 5.783.
  angle = std::fmod(angle, kTwoPi);
  if (angle < 0) {
    angle += kTwoPi;
  }
  lua_pushnumber(L, level->GetHeading());
  lua_pushnumber(L, angle);
  return 2;
}

int GetClosestLineCenter(lua_State* L) {
  CPPath* path = TrackLine();
  if (!path) {
    return 0;
  }
  const PVector3 point = ScriptVector(L, 1);
  CPPathNode* anchor = path->GetFirstNode();
  CPPathNode* found = nullptr;
  // Starts after the first node and stops at the end or on wrapping round to it, so the first node
  // is never tested; z is ignored.
  for (CPPathNode* node = anchor->next; node && node != anchor; node = node->next) {
    const float dx = node->centre.x - point.x;
    const float dy = node->centre.y - point.y;
    if (dx * dx + dy * dy < kLineRadiusSquared) {
      found = node;
      break;
    }
  }
  if (!found) {
    return 0;
  }
  // Widened before negating so the lowest int cannot overflow; a positive n walks back.
  found = Walk(found, -int64_t(ScriptInt(L, 4)));
  const PVector3 centre = found->centre;
  float radius = kLineRadius;
  // The angle is searched around the moved node's centre, and that centre's x and y are returned.
  const float angle = path->FindNearestLineNode(centre, radius, 0, &found).value_or(0);
  lua_pushnumber(L, centre.x);
  lua_pushnumber(L, centre.y);
  lua_pushnumber(L, 0.5);
  // The angle less a quarter turn follows a fixed 0.5.
  lua_pushnumber(L, angle - kQuarterTurn);
  return 4;
}

namespace {

// Null-terminated so a registering loop finds the end; the other functions of this file are not in
// it.
const luaL_Reg kFunctions[] = {
    {"ActivateAbilitiesAI", ActivateAbilitiesAI},
    {"GetPlayerSpeedAI", GetPlayerSpeedAI},
    {"PlayerNitroAI", PlayerNitroAI},
    {"SetAbilitiesCountAI", SetAbilitiesCountAI},
    {"GetPlayerDirectionAI", GetPlayerDirectionAI},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* AIScriptFunctions() {
  return kFunctions;
}
