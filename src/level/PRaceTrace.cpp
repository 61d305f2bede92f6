/*
 * Hashes the level's moving state into six family hashes for each trace line, and writes the trace
 * file. HashLevel fetches the physics simulator once and passes it to each family walker. Each
 * walker feeds its objects into its own CStateHash in list order, and Combined folds the six
 * results into one. OnStep counts steps and writes a line on every kStepsPerLine-th one.
 * CheckFinish records each car's first entry into the finish band, and both write only when the
 * file opened.
 */
#include "level/PRaceTrace.h"

#include <algorithm>
#include <cstring>

#include "ai/AI_Enemy.h"
#include "engine/PLog.h"
#include "level/PLevel.h"
#include "vehicles/PPhysics.h"
#include "vehicles/PVehicle.h"
#include "weapons/PLightningShot.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameData.h"
#include "world/PGameObject.h"
#include "world/PPhysicData.h"

namespace {

// The standard 64-bit FNV offset basis and prime; every CStateHash starts from the offset, so a
// hash fed nothing returns kFnvOffset.
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// FNV-1a over 32-bit words: each step is one-to-one in the hash and in the
// word, so a word changed alone always changes the hash.
class CStateHash {
 public:
  uint64_t Value() const { return m_hash; }
  void Add(uint32_t word) { m_hash = (m_hash ^ word) * kFnvPrime; }
  void Add(float value) {
    uint32_t word;
    // The float's bits are hashed, not its value, so 0.0f and -0.0f give different words; memcpy
    // copies the bytes without breaking aliasing rules.
    std::memcpy(&word, &value, sizeof(word));
    Add(word);
  }
  void Add(const PVector3& v) {
    Add(v.x);
    Add(v.y);
    Add(v.z);
  }
  void Add(const PQuaternion& q) {
    Add(q.x);
    Add(q.y);
    Add(q.z);
    Add(q.w);
  }
  void Add(const std::string& text) {
    // The length goes first so that split strings differ: "ab" then "c" feeds 2,a,b,1,c while "a"
    // then "bc" feeds 1,a,2,b,c.
    Add(uint32_t(text.size()));
    for (const char c : text) {
      Add(uint32_t(static_cast<unsigned char>(c)));
    }
  }

  // The object's body when it has a rigid one (pose, velocity, spin), else
  // its pose; its visibility either way. A missing object counts as one
  // word, so that the entries after it stay in place.
  void AddObject(const CPGameObject* object, const IPhysicsSimulator* simulator) {
    if (!object) {
      Add(0u);
      return;
    }
    // Visibility becomes 1 or 2, never the 0 that marks a missing object.
    Add(uint32_t(object->IsVisible()) + 1);
    const CPPhysicData* data = object->GetPhysicData();
    const PBodyHandle body = data ? data->GetRigidBody() : 0;
    // Without a simulator or a rigid body, the object's own position and orientation stand in for
    // the body.
    if (!simulator || !body) {
      Add(object->GetPosition());
      Add(object->GetOrientation());
      return;
    }
    const PBodyTransform transform = simulator->GetTransform(body);
    // The body's position and three axes, then its linear and angular velocity: six vectors in
    // this fixed order.
    for (const PVector3& v : {transform.position, transform.axisX, transform.axisY, transform.axisZ,
                              simulator->GetVelocity(body), simulator->GetAngularVelocity(body)}) {
      Add(v);
    }
  }

 private:
  uint64_t m_hash = kFnvOffset;
};

uint64_t HashCars(const CPLevel& level, const IPhysicsSimulator* simulator) {
  CStateHash hash;
  for (const CPGameObject* car : level.GetRaceCars()) {
    hash.AddObject(car, simulator);
    // Only vehicles add armour and damage; any other car adds its body alone.
    if (const auto* vehicle = dynamic_cast<const CPVehicle*>(car)) {
      hash.Add(vehicle->armour);
      hash.Add(vehicle->damageLevel);
    }
  }
  return hash.Value();
}

uint64_t HashProps(const CPLevel& level, const IPhysicsSimulator* simulator) {
  CStateHash hash;
  for (const auto* list : {&level.GetActiveObjects(), &level.GetPassiveObjects()}) {
    // Each list's size comes first, so an object moving from the active to the passive list
    // changes the hash even when the walk still meets the objects in the same order.
    hash.Add(uint32_t(list->size()));
    for (const CPSmartPtr<CPGameObject>& prop : *list) {
      hash.AddObject(prop.Get(), simulator);
    }
  }
  return hash.Value();
}

uint64_t HashEnemies(const CPLevel& level, const IPhysicsSimulator* simulator) {
  CStateHash hash;
  for (const CPSmartPtr<CPGameObject>& model : level.GetExtraObjects()) {
    hash.AddObject(model.Get(), simulator);
    // A null model gives no enemy to cast; a model whose enemy is not an AI_Enemy adds only its
    // body.
    if (const auto* enemy = dynamic_cast<const AI_Enemy*>(model ? model->GetEnemy() : nullptr)) {
      hash.Add(enemy->GetHealth());
      hash.Add(uint32_t(enemy->GetState()));
      hash.Add(uint32_t(enemy->GetStateTimer()));
      hash.Add(enemy->GetCurrentAnimation());
    }
  }
  return hash.Value();
}

void AddShot(CStateHash& hash, const CPShot* shot, const IPhysicsSimulator* simulator) {
  hash.AddObject(shot, simulator);
  // A null shot still adds the single zero word from AddObject, so the shots after it keep their
  // places.
  if (shot) {
    hash.Add(shot->GetPrototypeName());
    hash.Add(shot->GetLaunchPosition());
    hash.Add(shot->GetLaunchDirection());
    hash.Add(shot->GetValue());
  }
}

uint64_t HashShots(const IPhysicsSimulator* simulator) {
  CStateHash hash;
  const CPWeaponsSystem* weapons = GetWeaponsSystem();
  if (!weapons) {
    // Without a weapons system the shots hash is the untouched FNV offset.
    return hash.Value();
  }
  for (const CPSmartPtr<CPShot>& shot : weapons->GetLiveShots()) {
    AddShot(hash, shot.Get(), simulator);
  }
  for (const CPSmartPtr<CPLightningShot>& crack : weapons->GetLightnings()) {
    AddShot(hash, crack.Get(), simulator);
  }
  return hash.Value();
}

uint64_t HashPickUps(const CPLevel& level, const IPhysicsSimulator* simulator) {
  CStateHash hash;
  for (const CPSmartPtr<CPGameObject>& bonus : level.GetBonuses()) {
    hash.AddObject(bonus.Get(), simulator);
  }
  // The timers follow all the bonuses, and the game data's contact list follows the timers, each
  // entry with its value.
  for (const float timer : level.GetBonusTimers()) {
    hash.Add(timer);
  }
  if (const CPGameData* data = GetGameData()) {
    for (const CPGameData::BonusEntry& entry : data->bonusList) {
      hash.AddObject(entry.object.Get(), simulator);
      hash.Add(uint32_t(entry.value));
    }
  }
  return hash.Value();
}

uint64_t HashPlayer(const CPLevel& level) {
  CStateHash hash;
  if (const CPGameData* data = GetGameData()) {
    hash.Add(data->GetMoney());
  }
  if (const auto* vehicle = dynamic_cast<const CPVehicle*>(level.GetPlayerObject())) {
    hash.Add(vehicle->armour);
    hash.Add(vehicle->maxArmour);
  }
  return hash.Value();
}

}  // namespace

uint64_t CPRaceState::Combined() const {
  CStateHash hash;
  // Each 64-bit family hash goes in as two words, low half first, in the fixed order cars, props,
  // enemies, shots, pickups, player.
  for (const uint64_t family : {cars, props, enemies, shots, pickups, player}) {
    hash.Add(uint32_t(family));
    hash.Add(uint32_t(family >> 32));
  }
  return hash.Value();
}

CPRaceTrace::CPRaceTrace(const std::string& path, double startTime)
    : m_file(std::fopen(path.c_str(), "a")), m_startTime(startTime) {
  if (!m_file) {
    // The path passes through MakeLogSafe before it reaches the log; a failed open leaves m_file
    // null, which OnStep and CheckFinish check.
    CPLog::Instance().Write(0, "The race trace \"%s\" cannot be written.\n",
                            MakeLogSafe(path).c_str());
  }
}

CPRaceTrace::~CPRaceTrace() {
  if (m_file) {
    std::fclose(m_file);
  }
}

CPRaceState CPRaceTrace::HashLevel(const CPLevel& level) {
  const CPPhysics* physics = GetPhysics();
  // Without physics every family falls back on object poses.
  const IPhysicsSimulator* simulator = physics ? physics->GetSimulator() : nullptr;
  CPRaceState state;
  state.cars = HashCars(level, simulator);
  state.props = HashProps(level, simulator);
  state.enemies = HashEnemies(level, simulator);
  state.shots = HashShots(simulator);
  state.pickups = HashPickUps(level, simulator);
  state.player = HashPlayer(level);
  return state;
}

void CPRaceTrace::OnStep(const CPLevel& level) {
  // The step is counted before the test, even without a file, so the first line is written at step
  // 100 and the next at 200.
  if (++m_steps % kStepsPerLine != 0 || !m_file) {
    return;
  }
  const CPRaceState state = HashLevel(level);
  std::fprintf(
      m_file,
      "steps %llu state %016llx cars %016llx props %016llx enemies %016llx shots %016llx "
      "pickups %016llx player %016llx\n",
      static_cast<unsigned long long>(m_steps), static_cast<unsigned long long>(state.Combined()),
      static_cast<unsigned long long>(state.cars), static_cast<unsigned long long>(state.props),
      static_cast<unsigned long long>(state.enemies), static_cast<unsigned long long>(state.shots),
      static_cast<unsigned long long>(state.pickups),
      static_cast<unsigned long long>(state.player));
}

void CPRaceTrace::CheckFinish(const std::vector<CPGameObject*>& cars, float low, float high,
                              double time) {
  for (const CPGameObject* car : cars) {
    // Null cars and cars already placed are skipped, so each car finishes once; the search is
    // linear in the number of cars placed so far.
    if (!car || std::find(m_finished.begin(), m_finished.end(), car) != m_finished.end()) {
      continue;
    }
    const float x = car->GetPosition().x;
    if (x >= low && x <= high) {
      // The list's size after the push is the place: the first car in the band gets 1.
      m_finished.push_back(car);
      if (m_file) {
        // The time is relative to the start given to the constructor, and the flush puts the line
        // in the file at once.
        std::fprintf(m_file, "finish %zu %s %.4f\n", m_finished.size(), car->GetModelName().c_str(),
                     time - m_startTime);
        std::fflush(m_file);
      }
    }
  }
}
