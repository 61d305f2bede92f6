// The level's computer cars and its paths: opponents from the level file's
// records, bound to the computer players that drive them along the paths.
#include "ai/AI_Task.h"
#include "engine/PLog.h"
#include "level/PLevel.h"
#include "vehicles/PCarBodyBoxes.h"
#include "vehicles/PVehicle.h"
#include "world/PCarRoster.h"
#include "world/PGameData.h"

namespace {

constexpr int32_t kLightSideFlags = 1;
constexpr int32_t kDarkSideFlags = 2;
// Over its start point a computer car is dropped from this much above its
// box's top.
constexpr float kOpponentDrop = 0.5f;
constexpr float kPlayerNodeRadius = 100;

static_assert(CPLevel::kMaxComputerCars == size_t(2 * AI_Task::kListSize));

}  // namespace

std::string OpponentKey(const std::string& word, const std::string& playerKey) {
  if (word.size() != 2 || word[1] != '_' || word[0] < '1' || word[0] > '5') {
    return word;
  }
  return CarInSlot(playerKey, word[0] - '0');
}

CPPath* CPLevel::GetPath(int32_t index) const {
  return index >= 0 && index < 3 ? m_paths[size_t(index)].get() : nullptr;
}

CPVehicle* CPLevel::GetPlayerCar() const {
  return dynamic_cast<CPVehicle*>(m_player.Get());
}

void CPLevel::AddPathPoint(int32_t index, const PVector3& point) {
  auto& path = m_paths[size_t(index)];
  if (!path) {
    path = std::make_unique<CPPath>();
  }
  path->AppendPoint(point);
}

void CPLevel::MakeOpponents() {
  CPPlayerFactory& factory = GetPlayerFactory();
  size_t leftOut = 0;
  for (const CPOpponentEntry& entry : m_opponentEntries) {
    if (m_cars.size() >= kMaxComputerCars) {
      ++leftOut;
      continue;
    }
    const std::string key = OpponentKey(entry.key, m_playerCarKey);
    const std::string model = key + "_enemy.rdf";
    const bool lightSide = CarSide(key) == ECarSide::kLight;
    CPGameObject* car = factory.CreateOpponent(key, model, entry.position, entry.rotation,
                                               lightSide ? kLightSideFlags : kDarkSideFlags);
    if (!car) {
      CPLog::Instance().Write(0, "Level: the computer car \"%s\" cannot be made\n",
                              MakeLogSafe(model).c_str());
      continue;
    }
    m_owned.push_back(car);
    car->SetModelName(key);
    // Its box's top over the start point, so that it drops onto its wheels.
    PVector3 position = car->GetPosition();
    position.z = entry.position.z + car->GetBoundingBox().GetCentre().z +
                 car->GetBoundingBox().GetHalf().z + kOpponentDrop;
    car->SetPosition(position);
    car->UpdateTransform();
    HideUnshownLights(*car, key);
    BuildCarBodyBoxes(*car);
    m_cars.push_back(car);
  }
  if (leftOut > 0) {
    CPLog::Instance().Write(0,
                            "Level: computer car records left out: %zu (a level races at most "
                            "%zu cars that computer players drive)\n",
                            leftOut, kMaxComputerCars);
  }
  BindControllers();
}

void CPLevel::BindControllers() {
  AI_Task* task = GetAITask();
  if (!task) {
    return;
  }
  task->Refill();
  // Every controller starts from nothing: none keeps a car or a path node of
  // a level deleted before it was stopped.
  for (int32_t i = 0; i < 2 * AI_Task::kListSize; ++i) {
    if (AI_Vehicle* controller = task->GetController(i)) {
      controller->ReleaseCar();
    }
  }
  for (size_t i = 0; i < m_cars.size(); ++i) {
    AI_Vehicle* controller = task->GetController(int32_t(i));
    auto* car = dynamic_cast<CPVehicle*>(m_cars[i].Get());
    if (!controller || !car) {
      continue;
    }
    controller->SetCar(car);
    const auto start = [&](int32_t path) {
      return m_paths[size_t(path)] ? m_paths[size_t(path)]->GetFirstNode() : nullptr;
    };
    controller->SetPath(kAIMainPath, start(0));
    controller->SetPath(kAISecondPath, start(2));
    controller->SetPath(kAIThirdPath, start(1));
  }
}

void CPLevel::AimAtPlayer(CPGameObject& car) {
  const auto* vehicle = dynamic_cast<const CPVehicle*>(&car);
  CPGameObject* player = m_player.Get();
  // Only a held trigger aims: a computer car's weapon otherwise stays as it is.
  if (vehicle && vehicle->GetWeapons().IsTriggerHeld() && player && &car != player) {
    GetPlayerFactory().SetWeaponPos(car, player->GetPosition(), player);
  }
}

std::vector<CPGameObject*> CPLevel::GetRaceCars() const {
  std::vector<CPGameObject*> cars;
  if (m_player) {
    cars.push_back(m_player.Get());
  }
  for (const auto& car : m_cars) {
    if (car && car.Get() != m_player.Get()) {
      cars.push_back(car.Get());
    }
  }
  return cars;
}

void CPLevel::WriteRadarPositions() const {
  CPGameData* data = GetGameData();
  if (!data) {
    return;
  }
  // Rebuilt every frame, so that a car gone from the list leaves no dot.
  data->carPositions.clear();
  for (const auto& car : m_cars) {
    const auto* vehicle = dynamic_cast<const CPVehicle*>(car.Get());
    if (vehicle && vehicle != m_player.Get()) {
      const PVector3& at = vehicle->GetPosition();
      data->carPositions[vehicle->GetModelName()] = {at.x, at.y};
    }
  }
}

void CPLevel::TrackPlayerNode() {
  CPPath* path = m_paths[0].get();
  if (!path || !m_player) {
    return;
  }
  if (!m_playerNode) {
    m_playerNode = path->GetFirstNode();
  }
  float radius = kPlayerNodeRadius;
  CPPathNode* node = m_playerNode;
  if (path->FindNearestLineNode(m_player->GetPosition(), radius, 0, &node)) {
    m_playerNode = node;
  }
}
