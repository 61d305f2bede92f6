/*
 * Builds the level's player and computer cars as CPVehicle objects and forwards the player
 * factory's per-frame calls to them. MakeVehicle does the shared load, copy, placement and physics
 * setup. Create and CreateOpponent add the side's flags, equipment and a script notice carrying
 * the new car's handle. Each forwarding method first casts to CPVehicle; when the cast fails it
 * does nothing, returns zero or falls back on the base class. PlayerCarForward reads the current
 * level's player vehicle for the renderer.
 */
#include "level/PVehicleFactory.h"

#include <algorithm>

#include "Render/PBaseCamera.h"
#include "engine/ObjectHandle.h"
#include "engine/script/PScriptManager.h"
#include "level/PCamera.h"
#include "vehicles/PCar.h"
#include "vehicles/PPhysics.h"
#include "vehicles/PVehicle.h"
#include "world/PGameData.h"
#include "world/PObjectLoader.h"

namespace {

constexpr int32_t kModelLayer = 20;
constexpr int32_t kObjectPriority = 200;
constexpr float kBonusCharge = 100;

}  // namespace

namespace {

// A vehicle copied from the model, placed, activated and made a car of the
// physics world; null when the model cannot be loaded.
CPVehicle* MakeVehicle(const std::string& key, const std::string& model, const PVector3& position,
                       const PQuaternion& orientation, int32_t flags, bool player) {
  CPObjectLoader* loader = GetObjectLoader();
  // A missing loader and a model that fails to load both return null before any vehicle is made.
  CPSmartPtr<CPGameObject> source = loader ? loader->Load(model, kModelLayer) : nullptr;
  if (!source) {
    return nullptr;
  }
  auto* vehicle = new CPVehicle();
  vehicle->CopyFrom(*source);
  delete source.Get();
  vehicle->SetModelName(key);
  vehicle->SetFlags(flags);
  vehicle->SetPosition(position);
  vehicle->SetOrientation(orientation);
  // The transform is rebuilt from the new pose before the vehicle is activated and handed to
  // physics.
  vehicle->UpdateTransform();
  vehicle->SetStatic(false);
  vehicle->Activate(kObjectPriority);
  // The physics steps run only when there is a physics system and the copied model has physic
  // data; otherwise the vehicle is returned without a physics car, though still with a shadow.
  if (CPPhysics* physics = GetPhysics(); physics && vehicle->GetPhysicData()) {
    physics->RegisterObject(vehicle);
    physics->AttachObject(vehicle, true, kMaterialCar);
    physics->CreateCar(vehicle, player);
  }
  vehicle->CreateShadow();
  return vehicle;
}

}  // namespace

CPGameObject* CPVehiclePlayerFactory::CreateOpponent(const std::string& key,
                                                     const std::string& model,
                                                     const PVector3& position,
                                                     const PQuaternion& orientation,
                                                     int32_t flags) {
  CPVehicle* vehicle = MakeVehicle(key, model, position, orientation, flags, false);
  // The race's scripts learn of each computer car, to arm it.
  CPScriptManager* scripts = GetScriptManager();
  // When the vehicle could not be made, nothing is sent and null is returned.
  if (vehicle && scripts) {
    scripts->SendCommandToGroup("level", "opponent_car", HandleToString(GetObjectHandle(vehicle)));
  }
  return vehicle;
}

CPGameObject* CPVehiclePlayerFactory::Create(const std::string& key, const std::string& model,
                                             const PVector3& position,
                                             const PQuaternion& orientation) {
  const CPGameData* data = GetGameData();
  // The game data's player type is 0 until a script chooses a side; such a
  // car still counts as the player's, on the light side.
  const int32_t flags =
      data && data->playerType != 0 ? data->playerType : kVehiclePlayer | kVehicleLightSide;
  CPVehicle* vehicle = MakeVehicle(key, model, position, orientation, flags, true);
  if (!vehicle) {
    return nullptr;
  }
  // Mines and armour are given only once the vehicle exists; a failed load returns before them.
  vehicle->GetWeapons().TakeMines();
  vehicle->TakeArmour();
  // The scripts that drive the player learn which car is theirs.
  if (CPScriptManager* scripts = GetScriptManager()) {
    scripts->SendCommandToGroup("action_listener", "player_car",
                                HandleToString(GetObjectHandle(vehicle)));
  }
  return vehicle;
}

void CPVehiclePlayerFactory::Update(CPGameObject& player) {
  if (auto* vehicle = dynamic_cast<CPVehicle*>(&player)) {
    vehicle->Update();
  }
}

void CPVehiclePlayerFactory::Draw(CPGameObject& player, CPRenderBlock& block) {
  auto* vehicle = dynamic_cast<CPVehicle*>(&player);
  CPLevel* level = GetLevel();
  CPCamera* camera = level ? level->GetCameraObject() : nullptr;
  CPPhysics* physics = GetPhysics();
  // If anything is missing (a non-vehicle, no level camera, no view camera or no physics), the
  // base factory draws instead.
  if (!vehicle || !camera || !camera->GetViewCamera() || !physics) {
    CPPlayerFactory::Draw(player, block);
    return;
  }
  vehicle->Draw(&block, *camera->GetViewCamera(), *physics);
}

float CPVehiclePlayerFactory::GetSpeed(const CPGameObject& player) const {
  const auto* vehicle = dynamic_cast<const CPVehicle*>(&player);
  const CPCar* car = vehicle ? vehicle->GetCar() : nullptr;
  // Zero for a non-vehicle or for a vehicle without a car.
  return car ? car->GetSpeed() : 0.0f;
}

void CPVehiclePlayerFactory::TakeBonus(CPGameObject& player) {
  auto* vehicle = dynamic_cast<CPVehicle*>(&player);
  if (CPCar* car = vehicle ? vehicle->GetCar() : nullptr) {
    // The sum is capped at kBonusCharge, so a charge of 0 or more ends at 100: from 30, min(130,
    // 100) gives 100.
    car->SetNitroCharge(std::min(car->GetNitroCharge() + kBonusCharge, kBonusCharge));
  }
}

void CPVehiclePlayerFactory::SetWeaponPos(CPGameObject& player, const PVector3& aim,
                                          CPGameObject* target) {
  if (auto* vehicle = dynamic_cast<CPVehicle*>(&player)) {
    vehicle->UpdateWeapon(aim, target);
  }
}

bool PlayerCarForward(PVector4* forward) {
  const CPLevel* level = CPLevel::Instance();
  const auto* vehicle = level ? dynamic_cast<const CPVehicle*>(level->GetPlayerObject()) : nullptr;
  if (!vehicle) {
    // The output is written only on success.
    return false;
  }
  *forward = vehicle->GetCarForward();
  return true;
}
