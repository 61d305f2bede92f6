// The armed vehicle's named weapon operations (the weapons object does the
// work), cartridge cases, the flame particles' touch, armour damage and
// death.
#include <algorithm>

#include "engine/PEventCounts.h"
#include "engine/script/PScriptManager.h"
#include "particles/PParticleEmitInfo.h"
#include "particles/PParticleType.h"
#include "particles/PParticlesManager.h"
#include "platform/Random.h"
#include "vehicles/PPhysics.h"
#include "vehicles/PVehicle.h"
#include "weapons/PShotLevel.h"
#include "world/PGameData.h"
#include "world/PPhysicData.h"

namespace {

// Armour level that counts as critical: Damage sends "say_critical" only when a hit carries armour
// from above this value to at or below it.
constexpr float kArmourCritical = 20;
// Age that OnFlameParticle gives a flame particle once it has burned something.
constexpr float kEndedParticleAge = 1000;

// Rand scaled by kRandMax, so it gives 0 to 1 while Rand stays within 0 to kRandMax.
float Random01() {
  return float(Rand()) / float(kRandMax);
}

// Does nothing when there is no script manager.
void SendScript(const char* script, const char* command) {
  if (CPScriptManager* scripts = GetScriptManager()) {
    scripts->SendCommandToScript(script, command, "");
  }
}

}  // namespace

// Selects the current index again.
void CPVehicle::SelectWeapon() {
  m_weapons.Select(m_weapons.GetIndex());
}

void CPVehicle::SelectPrevWeapon() {
  m_weapons.Step(-1);
}

void CPVehicle::SelectNextWeapon() {
  m_weapons.Step(1);
}

void CPVehicle::UpdateWeapon(const PVector3& aim, CPGameObject* target) {
  m_weapons.Update(aim, target);
}

// Throws one "gilze" particle from the model's origin, taken from the translation row of its world
// matrix. The throw (-1,0,2) turns with the model and is scaled by 4 to 5. The particle falls at
// 24.8 along -z and lives 1 to 2 seconds.
void CPVehicle::EjectCasing(const CPGameObject& model) {
  CPParticlesManager* particles = GetParticlesManager();
  if (!particles) {
    return;
  }
  const PMatrix& world = model.GetWorldMatrix();
  CPParticleEmitInfo info;
  info.typeName = "gilze";
  info.position = PVector3(world.m[3][0], world.m[3][1], world.m[3][2]);
  info.velocity = Vec3TransformNormal(PVector3(-1, 0, 2), world) * (4 + Random01());
  info.acceleration = PVector3(0, 0, -24.8f);
  info.startSize = 0.2f;
  info.lifetime = 1 + Random01();
  particles->AddParticle(info);
}

// Two tests find what the flame touches. A ray follows the particle's move since its previous
// position, skipping the vehicle. A sphere of the particle's size finds objects around it. Every
// object found is burned by the vehicle's weapons.
void CPVehicle::OnFlameParticle(CPObject* owner, CPParticle* particle) {
  auto* vehicle = dynamic_cast<CPVehicle*>(owner);
  IPShotLevel* level = GetShotLevel();
  if (!vehicle || !particle || !level) {
    return;
  }
  std::vector<CPGameObject*> touched;
  level->QueryObjectsInSphere(particle->position, particle->size, touched);
  CPRay ray;
  ray.origin = particle->previousPosition;
  const PVector3 step = particle->position - particle->previousPosition;
  ray.length = Vec3Length(step);
  ray.direction = Vec3Normalize(step);
  ray.ignore = vehicle;
  if (level->TestShotRay(ray, EShotRayTargets::kSceneryAndPlayer) && ray.hitObject) {
    vehicle->m_weapons.Burn(ray.hitObject);
    particle->age = kEndedParticleAge;
  }
  bool any = false;
  for (CPGameObject* object : touched) {
    if (object != vehicle) {
      vehicle->m_weapons.Burn(object);
      any = true;
    }
  }
  if (any) {
    particle->age = kEndedParticleAge;
  }
}

// ---- damage and death ----

bool CPVehicle::Damage(float amount) {
  // The game data's damage factor scales every hit; without game data the factor is 1.
  const CPGameData* data = GetGameData();
  amount *= data ? data->GetDamageFactor() : 1.0f;
  // Example: with armour 25, a hit of 10 leaves 15, which crosses 20, so the warning is sent. A
  // later hit from 15 sends nothing.
  if (armour > kArmourCritical && armour - amount <= kArmourCritical) {
    SendScript("main", "say_critical");
  }
  armour -= amount;
  // Armour of exactly 0 still counts as alive and returns true.
  if (armour >= 0) {
    SendScript("gamemenu", "update_game_interface");
    return true;
  }
  armour = 0;
  SendScript("gamemenu", "update_game_interface");
  // Death is counted and reported to the scripts once. Later hits still clamp armour to 0 and
  // return false.
  if (!deadReported) {
    deadReported = true;
    if (m_flags & kVehiclePlayer) {
      CPEventCounts::Count("player.death");
    }
    if (CPScriptManager* scripts = GetScriptManager()) {
      scripts->SendCommandToGroup("main", "player_dead", "");
    }
  }
  return false;
}

void CPVehicle::TakeArmour() {
  const CPGameData* data = GetGameData();
  const std::string item = data ? data->GetWorkingCarSetup().armor : std::string();
  const CPPartRecord* record = data && !item.empty() ? data->FindArmor(item) : nullptr;
  // Falls back to kBareArmour when there is no armour item, no record, or a value that is not
  // above 0. Armour starts full.
  maxArmour = record && record->value > 0 ? record->value : kBareArmour;
  armour = maxArmour;
}

// Hides the vehicle, turns off its collision and takes it out of the physics.
void CPVehicle::Kill() {
  SetVisible(false);
  SetCollision(false);
  if (CPPhysicData* data = GetPhysicData()) {
    data->Detach();
  }
  if (CPPhysics* physics = GetPhysics()) {
    physics->UnregisterObject(this);
  }
}

// Armour never rises above maxArmour.
void CPVehicle::AddArmour(float amount) {
  armour = std::min(armour + amount, maxArmour);
}
