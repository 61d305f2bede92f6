// The vehicle's mines: the rack the working setup fills and the drop behind
// the car.
#include <algorithm>

#include "vehicles/PVehicle.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameData.h"

namespace {

// Where a mine leaves the car (its back is +y) and the throw it gets.
const PVector3 kDropPoint(0, 3.2f, 0.4f);
const PVector3 kThrow(0, 4, -1);

}  // namespace

void CPVehicle::TakeMines() {
  const CPGameData* data = GetGameData();
  mineItem = data ? data->GetWorkingCarSetup().mine : std::string();
  const CPMineRecord* record = data && !mineItem.empty() ? data->FindMine(mineItem) : nullptr;
  mineCount = record ? std::max(record->int1, 0) : 0;
  mineFactor = 1;
  mineReady = mineCount > 0;
  mineEmpty = !mineReady;
  mineTrigger = false;
}

void CPVehicle::DropMine() {
  if (!mineTrigger) {
    return;
  }
  mineTrigger = false;
  CPWeaponsSystem* weapons = GetWeaponsSystem();
  if (wrecked || mineEmpty || mineCount <= 0 || !weapons) {
    return;
  }
  const PMatrix turn = MatrixRotationQuaternion(GetOrientation());
  weapons->CreateShot(mineItem, GetPosition() + Vec3TransformNormal(kDropPoint, turn),
                      Vec3TransformNormal(kThrow, turn), -1, {}, 0);
  if (--mineCount <= 0) {
    mineEmpty = true;
  }
}
