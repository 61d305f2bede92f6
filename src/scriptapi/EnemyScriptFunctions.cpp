/*
 * Implements the enemy script functions. They place enemies, draw enemy types from nearby sources
 * or from checkpoints, choose spawn points, and query or push the cars of the light and dark
 * sides. Sides are told apart by bits of a car's flags, and the car queries look at no more than
 * the player's car and the first five, or twenty, computer cars. The source queries share
 * NearSources. Both nearest-car queries share PushNearest and differ only in how many cars they
 * scan and which cars they accept.
 */
#include "scriptapi/EnemyScriptFunctions.h"

#include <cmath>
#include <string>
#include <vector>

#include "ai/AI_Enemy.h"
#include "ai/AI_EnemyTable.h"
#include "engine/ObjectHandle.h"
#include "engine/PLog.h"
#include "level/PLevel.h"
#include "platform/Random.h"
#include "scriptapi/ScriptArguments.h"
#include "vehicles/PPhysics.h"
#include "vehicles/PVehicle.h"
#include "world/PGameData.h"

namespace {

// NearSources keeps only sources strictly between these two distances; 25 and 40 themselves are
// excluded.
constexpr float kSourceNear = 25;
constexpr float kSourceFar = 40;
constexpr int32_t kLightFlag = 1;
constexpr int32_t kDarkFlag = 2;
constexpr int32_t kTrafficFlag = 4;
// These set how many of the level's computer cars the side queries scan: five normally, twenty for
// the wide light query.
constexpr size_t kSideCars = 5;
constexpr size_t kWideCars = 20;
// This is the starting best distance for PushNearest: a computer car farther than this is never
// chosen, and the player is chosen only when nearer than the best found.
constexpr float kNoCarDistance = 10000;
constexpr float kPushBack = -72;

CPGameObject* Player() {
  CPLevel* level = GetLevel();
  return level ? level->GetPlayerObject() : nullptr;
}

CPVehicle* VehicleAt(const CPLevel& level, size_t index) {
  const auto& cars = level.GetCars();
  // Out-of-range indexes and cars that are not vehicles both give null, so callers may loop past
  // the end of the car list.
  return index < cars.size() ? dynamic_cast<CPVehicle*>(cars[index].Get()) : nullptr;
}

// The sources of the key's list with that side between 25 and 40 units from
// the player's car (both bounds excluded).
std::vector<const CPMissionSource*> NearSources(const std::string& key, bool side) {
  std::vector<const CPMissionSource*> near;
  const CPGameData* data = GetGameData();
  const CPGameObject* player = Player();
  if (!data || !player) {
    return near;
  }
  // An unknown key gives no sources; the key's list is filtered only by side and distance, keeping
  // its order.
  const auto found = data->GetEnemySources().find(key);
  if (found == data->GetEnemySources().end()) {
    return near;
  }
  for (const CPMissionSource& source : found->second) {
    const float distance = Vec3Length(source.position - player->GetPosition());
    if (source.side == side && distance > kSourceNear && distance < kSourceFar) {
      near.push_back(&source);
    }
  }
  return near;
}

// The nearest car of the first `count` computer cars that `takes`, then the
// player's car when it carries the flag and lies nearer; nothing when none.
template <class Takes>
int PushNearest(lua_State* L, size_t count, int32_t playerFlag, Takes takes) {
  CPLevel* level = GetLevel();
  if (!level) {
    return 0;
  }
  const PVector3 point = ScriptVector(L, 1);
  float best = kNoCarDistance;
  CPGameObject* chosen = nullptr;
  for (size_t i = 0; i < count && i < level->GetCars().size(); ++i) {
    CPVehicle* car = VehicleAt(*level, i);
    if (!car || !takes(*car)) {
      continue;
    }
    const float distance = Vec3Length(car->GetPosition() - point);
    // Ties use <=, so among equally near computer cars the later one wins, while the player must
    // be strictly nearer than the chosen car.
    if (distance <= best) {
      best = distance;
      chosen = car;
    }
  }
  auto* player = dynamic_cast<CPVehicle*>(level->GetPlayerObject());
  if (player && (player->GetFlags() & playerFlag)) {
    const float distance = Vec3Length(player->GetPosition() - point);
    if (distance < best) {
      best = distance;
      chosen = player;
    }
  }
  if (!chosen) {
    return 0;
  }
  // Three coordinates, the handle and the distance make the five values returned.
  ScriptPushVector(L, chosen->GetPosition());
  PushObjectHandle(L, chosen);
  lua_pushnumber(L, best);
  return 5;
}

int SideLeft(lua_State* L, int32_t flag) {
  int32_t left = 0;
  if (const CPLevel* level = GetLevel()) {
    for (size_t i = 0; i < kSideCars && i < level->GetCars().size(); ++i) {
      const CPVehicle* car = VehicleAt(*level, i);
      // One undamaged car with the flag is enough to answer 1; wrecked cars and cars of other
      // sides are skipped.
      if (car && (car->GetFlags() & flag) && !car->HasWreckDamage()) {
        left = 1;
        break;
      }
    }
  }
  lua_pushnumber(L, left);
  return 1;
}

}  // namespace

namespace enemyscript {

int AddEnemy(lua_State* L) {
  std::string name;
  ScriptString(L, 1, name);
  // z starts at 0 and stays there when there is no physics to lift it onto the terrain.
  PVector3 at(ScriptFloat(L, 2), ScriptFloat(L, 3), 0);
  // On the ground there; at height 0 off the terrain.
  if (const CPPhysics* physics = GetPhysics()) {
    physics->FindTerrainHeight(at.x, at.y, &at.z);
  }
  CPLevel* level = GetLevel();
  AI_EnemyTable* table = GetEnemyTable();
  const AI_EnemyType* type = table ? table->Find(name) : nullptr;
  if (!level || !type) {
    CPLog::Instance().Write(0, "AddEnemy: %s \"%s\"; no enemy placed\n",
                            level ? "no enemy type" : "no level for", name.c_str());
    return 0;
  }
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) {
    CPLog::Instance().Write(0, "AddEnemy: \"%s\" at no place; no enemy placed\n", name.c_str());
    return 0;
  }
  CPGameObject* model = level->AddExtraModel(type->data.text1, at);
  if (!model) {
    CPLog::Instance().Write(0, "AddEnemy: model \"%s\" of \"%s\" cannot be loaded\n",
                            type->data.text1.c_str(), name.c_str());
    return 0;
  }
  // The enemy is attached to its model before Begin runs.
  auto* enemy = new AI_Enemy(model, type->setup);
  model->SetEnemy(enemy);
  enemy->Begin();
  return 0;
}

void GetEnemyData(lua_State* L, CScriptResults& results) {
  std::string name;
  AI_EnemyTable* table = GetEnemyTable();
  // A number names the record of its text: 5 is the record "5".
  if (!table || !ScriptString(L, 1, name)) {
    return;
  }
  const AI_EnemyData& data = table->GetData(name);
  results.AddNumber(data.number1);
  results.AddString(data.text2.c_str());
  results.AddNumber(data.number2);
  results.AddString(data.text1.c_str());
  results.AddString(data.text3.c_str());
}

void GetEnemyType(lua_State* L, CScriptResults& results) {
  std::string key;
  // Argument 1 is read both as the source key and as the checkpoint number, so a numeric argument
  // serves as both.
  ScriptString(L, 1, key);
  const int32_t checkpoint = ScriptInt(L, 1);
  const bool side = lua_toboolean(L, 2);
  const CPGameData* data = GetGameData();
  const std::vector<const CPMissionSource*> near = NearSources(key, side);
  if (!near.empty()) {
    // The two draws come in a fixed order: the first picks the source, and the second, modulo 100,
    // picks among that source's weighted types.
    const int u = Rand();
    const int v = Rand();
    const CPMissionSource& source = *near[size_t(u) % near.size()];
    results.AddString(DrawWeightedName(source.enemyTypes, v % 100).c_str());
    results.AddBoolean(true);
    results.AddNumber(source.position.x);
    results.AddNumber(source.position.y);
    return;
  }
  // A checkpoint the mission does not have draws nothing.
  std::string type;
  // Checkpoints are numbered from 1, so checkpoint 1 reads element 0; 0, negatives and numbers
  // past the end leave the type empty.
  if (data && checkpoint >= 1 && size_t(checkpoint) <= data->GetCheckpoints().size()) {
    type =
        DrawWeightedName(data->GetCheckpoints()[size_t(checkpoint - 1)].enemyTypes, Rand() % 100);
  }
  results.AddString(type.c_str());
  results.AddBoolean(false);
  results.AddNumber(0);
  results.AddNumber(0);
}

int GetPositionForEnemy(lua_State* L) {
  const bool fixed = lua_isstring(L, 3);
  const float x = ScriptFloat(L, 4);
  const float y = ScriptFloat(L, 5);
  CPLevel* level = GetLevel();
  const CPGameObject* player = Player();
  // Without a level, or without a player when no fixed point is given, the caller's x and y come
  // back unchanged with false.
  if (!level || (!fixed && !player)) {
    lua_pushboolean(L, 0);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 3;
  }
  // These are the half extents shrunk by a 20-unit margin: with an X extent of 200, the point must
  // lie within -80..80.
  const float hw = level->GetExtentX() * 0.5f - 20;
  const float hh = level->GetExtentY() * 0.5f - 20;
  const float s = kSpawnSize;
  PVector3 point;
  bool inside = false;
  // There are at most two tries, and a fixed point gives the same result both times, so only
  // random points gain from the retry.
  for (int attempt = 0; attempt < 2 && !inside; ++attempt) {
    if (fixed) {
      point = PVector3(x + 2, y + 2, 0);
    } else {
      PVector3 offset;
      // Above speed 2, four draws in five place the point ahead of the car. With size 60, r is
      // 0..14, ahead is (r - 7.5, -30, 0) in the car's frame, and the rotated direction is
      // rescaled to length 30.
      if (level->GetPlayerSpeed() > 2 && Rand() % 5 != 0) {
        const float r = float(Rand() % int(s * 0.25f));
        const PVector3 ahead(r - s * 0.125f, -s * 0.5f, 0);
        offset = Vec3Normalize(Vec3TransformCoord(
                     ahead, MatrixRotationQuaternion(player->GetOrientation()))) *
                 (s * 0.5f);
      } else {
        // Otherwise the point lands on the edge of the 60-unit square around the car: one
        // coordinate is -30 or +30, and the other runs from -30 to 29.
        const bool acrossX = Rand() % 2 != 0;
        const float along = float(Rand() % int(s)) - s * 0.5f;
        const float edge = Rand() % 2 != 0 ? -s * 0.5f : s * 0.5f;
        offset = acrossX ? PVector3(along, edge, 0) : PVector3(edge, along, 0);
      }
      point = player->GetPosition() + PVector3(offset.x, offset.y, 0);
    }
    inside = point.x >= -hw && point.x <= hw && point.y >= -hh && point.y <= hh;
  }
  lua_pushboolean(L, inside);
  lua_pushnumber(L, point.x);
  lua_pushnumber(L, point.y);
  return 3;
}

int IsEnemySourceNear(lua_State* L) {
  std::string key;
  ScriptString(L, 2, key);
  lua_pushboolean(L, !NearSources(key, lua_toboolean(L, 1)).empty());
  return 1;
}

int GetAICount(lua_State* L) {
  int32_t alive = 0;
  if (CPLevel* level = GetLevel()) {
    for (const auto& object : level->GetExtraObjects()) {
      // Null objects and objects whose enemy is not an AI_Enemy are skipped, so only animated
      // enemies count.
      const auto* enemy = object ? dynamic_cast<const AI_Enemy*>(object->GetEnemy()) : nullptr;
      if (enemy && !enemy->IsKilled()) {
        ++alive;
      }
    }
  }
  lua_pushnumber(L, alive);
  return 1;
}

int CheckIntersection(lua_State* L) {
  CPLevel* level = GetLevel();
  if (!level) {
    return 0;
  }
  const float x = ScriptFloat(L, 1);
  const float y = ScriptFloat(L, 2);
  // The radius is argument 4; argument 3 is not read.
  const float radius = ScriptFloat(L, 4);
  // The player comes first, then the first five computer cars; null entries for missing cars are
  // skipped below.
  std::vector<CPVehicle*> cars{dynamic_cast<CPVehicle*>(level->GetPlayerObject())};
  for (size_t i = 0; i < kSideCars; ++i) {
    cars.push_back(VehicleAt(*level, i));
  }
  for (CPVehicle* car : cars) {
    if (!car || !(car->GetFlags() & kDarkFlag)) {
      continue;
    }
    const PVector3& at = car->GetPosition();
    if (std::hypot(at.x - x, at.y - y) > radius) {
      continue;
    }
    const PVector4 travel = car->GetCarForward();
    PVector3 heading(travel.x, travel.y, travel.z);
    // A travel vector shorter than 0.001 gives a zero heading, so that car gets a zero impulse.
    heading = Vec3LengthSq(heading) < 0.000001f ? PVector3() : Vec3Normalize(heading);
    // kPushBack is negative, so the impulse points against the car's travel.
    car->ApplyImpulse(at, heading * kPushBack);
  }
  return 0;
}

int GetNearestDawnguardPlayer(lua_State* L) {
  const bool wide = lua_toboolean(L, 4);
  // The wide query scans twenty cars and also accepts traffic cars, wrecked or not; the player
  // counts when it carries the light flag.
  return PushNearest(L, wide ? kWideCars : kSideCars, kLightFlag, [wide](const CPVehicle& car) {
    return ((car.GetFlags() & kLightFlag) && !car.HasWreckDamage()) ||
           (wide && (car.GetFlags() & kTrafficFlag));
  });
}

int GetNearestDuskguardPlayer(lua_State* L) {
  return PushNearest(L, kSideCars, kDarkFlag,
                     [](const CPVehicle& car) { return (car.GetFlags() & kDarkFlag) != 0; });
}

int IsLightLeft(lua_State* L) {
  return SideLeft(L, kLightFlag);
}

int IsDarkLeft(lua_State* L) {
  return SideLeft(L, kDarkFlag);
}

}  // namespace enemyscript
