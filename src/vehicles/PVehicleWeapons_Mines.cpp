// The vehicle's mine rack: what the working setup fills it with, the mine
// trigger and the drop behind the car.
#include <algorithm>

#include "vehicles/PVehicle.h"
#include "vehicles/PVehicleWeapons.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameData.h"

namespace {

// Where a mine leaves the car (its back is +y) and the throw it gets.
const PVector3 kDropPoint(0, 3.2f, 0.4f);
const PVector3 kThrow(0, 4, -1);

}  // namespace

void CPVehicleWeapons::TakeMines() {
  const CPGameData* data = GetGameData();
  m_mineItem = data ? data->GetWorkingCarSetup().mine : std::string();
  const CPMineRecord* record = data && !m_mineItem.empty() ? data->FindMine(m_mineItem) : nullptr;
  m_mineCount = record ? std::max(record->int1, 0) : 0;
  m_mineFactor = 1;
  m_mineReady = m_mineCount > 0;
  m_mineEmpty = !m_mineReady;
  m_mineTrigger = false;
}

void CPVehicleWeapons::SetMineTrigger(bool on) {
  m_mineTrigger = on && m_mineReady && !m_mineEmpty;
}

void CPVehicleWeapons::DropMine() {
  if (!m_mineTrigger) {
    return;
  }
  m_mineTrigger = false;
  CPWeaponsSystem* weapons = GetWeaponsSystem();
  if (m_carrier.wrecked || m_mineEmpty || m_mineCount <= 0 || !weapons) {
    return;
  }
  const PMatrix turn = MatrixRotationQuaternion(m_carrier.GetOrientation());
  weapons->CreateShot(m_mineItem, m_carrier.GetPosition() + Vec3TransformNormal(kDropPoint, turn),
                      Vec3TransformNormal(kThrow, turn), -1, {}, 0);
  if (--m_mineCount <= 0) {
    m_mineEmpty = true;
  }
}
