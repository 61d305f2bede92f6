// The armed vehicle's weapons: choosing the current weapon, aiming and firing
// it, the flame thrower's burning set, cartridge cases, armour damage and
// death.
#include <algorithm>
#include <cmath>

#include "Sound/NAudio.h"
#include "engine/Helpers.h"
#include "engine/PEventCounts.h"
#include "engine/PGlobalTimer.h"
#include "engine/PLog.h"
#include "engine/PScriptManager.h"
#include "particles/PParticleEmitInfo.h"
#include "particles/PParticleType.h"
#include "particles/PParticlesManager.h"
#include "platform/QuitSignal.h"
#include "platform/Random.h"
#include "vehicles/PPhysics.h"
#include "vehicles/PVehicle.h"
#include "weapons/PShotLevel.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameData.h"
#include "world/PPhysicData.h"

namespace {

// Seconds between two bites of the flame thrower, and at most this many
// bites in one update (a frame of many seconds must not loop for ever).
constexpr float kFlameTick = 0.2f;
constexpr int kMaxFlameTicksPerUpdate = 5;
constexpr float kBarrelSpin = 10.5f;
// The rocket launcher's shots leave at this speed; the elevation is the high
// ballistic one for the distance.
constexpr float kRocketSpeed = 17;
constexpr float kGravity = 9.8f;
constexpr float kFlameSpeed = 14;
constexpr float kFlameJitter = 0.1f;
constexpr float kArmourCritical = 20;
constexpr float kEndedParticleAge = 1000;

float Random01() {
  return float(Rand()) / float(kRandMax);
}

void SendScript(const char* script, const char* command) {
  if (CPScriptManager* scripts = GetScriptManager()) {
    scripts->SendCommandToScript(script, command, "");
  }
}

// The x and y of a vector at unit length; zero stays zero.
PVector2 Flat(const PVector3& v) {
  const PVector3 flat = Vec3Normalize(PVector3(v.x, v.y, 0));
  return PVector2(flat.x, flat.y);
}

PVector3 WorldPosition(const CPGameObject& object) {
  const PMatrix& m = object.GetWorldMatrix();
  return PVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

void AddToBurning(CPVehicle& vehicle, CPGameObject* object) {
  const auto same = [object](const CPSmartPtr<CPGameObject>& entry) {
    return entry.Get() == object;
  };
  if (object && object != &vehicle &&
      std::none_of(vehicle.burning.begin(), vehicle.burning.end(), same)) {
    vehicle.burning.emplace_back(object);
  }
}

}  // namespace

std::string CPVehicle::SlotWeaponName(int32_t slot) {
  const CPGameData* data = GetGameData();
  if (!data) {
    return {};
  }
  const CPCarSetup& setup = data->GetWorkingCarSetup();
  switch (slot) {
    case 0:
      return setup.weapon1;
    case 1:
      return setup.weapon2;
    case 2:
      return setup.weapon3;
    default:
      return {};
  }
}

std::optional<float> CPVehicle::ShotCost() const {
  if (weaponRecord.fullLoad <= 0 || !(weaponRecord.shotsPerSecond > 0)) {
    return std::nullopt;
  }
  return float(weaponRecord.pelletsPerShot) / float(weaponRecord.fullLoad);
}

// ---- selection ----

void CPVehicle::SelectWeapon() {
  if (wrecked) {
    return;
  }
  if (weaponModel) {
    weaponModel->SetVisible(false);
  }
  weaponModel = nullptr;
  muzzleFlares = {};
  weaponEmpty = false;
  if (weaponIndex >= 0 && weaponIndex <= 2) {
    weaponName = SlotWeaponName(weaponIndex);
    weaponModel = FindChild(weaponName);
    if (weaponModel) {
      weaponModel->SetVisible(true);
    }
    const CPGameData* data = GetGameData();
    const CPWeaponRecord* record = data ? data->FindWeapon(weaponName) : nullptr;
    weaponRecord = record ? *record : CPWeaponRecord();
    const std::string flare = "flare_" + weaponName;
    const char* suffixes[] = {"", "_01", "_02", "_03"};
    for (size_t i = 0; i < muzzleFlares.size(); ++i) {
      muzzleFlares[i] = FindChild(flare + suffixes[i]);
      if (muzzleFlares[i]) {
        muzzleFlares[i]->SetVisible(false);
      }
    }
    muzzleIndex = 3;
    m_weapon = FindWeaponKind(weaponName);
    weaponKind = m_weapon ? m_weapon->family : WEAPON_NONE;
    // The flag belongs to this weapon: it is empty when its load cannot pay
    // for one shot (or its record cannot fire at all).
    const std::optional<float> cost = ShotCost();
    if (weaponModel && (!cost || ammunition[size_t(weaponIndex)] < *cost)) {
      weaponEmpty = true;
      if (!record) {
        CPLog::Instance().Write(0,
                                "The weapon \"%s\" is not in the weapon catalogue: it fires "
                                "nothing\n",
                                weaponName.c_str());
      } else if (!cost) {
        CPLog::Instance().Write(0,
                                "The weapon \"%s\" has a full load of %d and %s shots per second "
                                "in the weapon catalogue: it fires nothing\n",
                                weaponName.c_str(), weaponRecord.fullLoad,
                                FloatToString(weaponRecord.shotsPerSecond).c_str());
      }
    }
  }
  UpdateWeapon(aimPoint, nullptr);
}

void CPVehicle::SelectPrevWeapon() {
  StepWeapon(-1);
}

void CPVehicle::SelectNextWeapon() {
  StepWeapon(1);
}

void CPVehicle::StepWeapon(int32_t step) {
  const int32_t before = weaponIndex;
  bool any = false;
  for (int32_t slot = 0; slot < 3; ++slot) {
    any = any || !SlotWeaponName(slot).empty();
  }
  if (!any) {
    weaponIndex = -1;
  } else {
    // From no weapon the first step lands on the first slot that way.
    int32_t index = weaponIndex >= 0 && weaponIndex <= 2 ? weaponIndex : (step > 0 ? -1 : 3);
    do {
      index = (index + step + 3) % 3;
    } while (SlotWeaponName(index).empty());
    weaponIndex = index;
  }
  if (CNAudio* audio = GetAudio()) {
    audio->PlaySoundByName(weaponIndex == before ? "undo_weapon" : "change_weapon", false);
  }
  SelectWeapon();
}

// ---- aiming and firing ----

void CPVehicle::SetTrigger(bool on) {
  fireTrigger = on && weaponIndex >= 0 && !weaponEmpty;
  if (fireTrigger && weaponKind == WEAPON_FLAMETHROWER) {
    flameTickTimer = 0;
  }
}

void CPVehicle::SetMineTrigger(bool on) {
  mineTrigger = on && mineReady && !mineEmpty;
}

void CPVehicle::UpdateWeapon(const PVector3& aim, CPGameObject* target) {
  if (wrecked) {
    return;
  }
  aimPoint = aim;
  if (!weaponModel) {
    return;
  }
  if (weaponKind == WEAPON_FLAMETHROWER) {
    BurnTick();
  }
  if (weaponKind == WEAPON_HEAVY_GUN && fireTrigger) {
    SpinBarrels();
  }
  float elevation = 0;
  const PVector3 toAim = AimWeapon(aim, target, &elevation);
  if (weaponEmpty || !fireTrigger || !(cooldown < 0)) {
    return;
  }
  Fire(toAim, elevation);
}

void CPVehicle::BurnTick() {
  flameTickTimer -= g_FrameTime;
  for (int ticks = 0; flameTickTimer <= 0; ++ticks) {
    if (ticks == kMaxFlameTicksPerUpdate) {
      flameTickTimer = kFlameTick;
      break;
    }
    for (const CPSmartPtr<CPGameObject>& entry : burning) {
      if (CPGameObject* object = entry.Get()) {
        object->Damage(object->GetPosition(), object->GetPosition() - GetPosition(),
                       weaponRecord.damagePerProjectile, false, false);
        object->AttachFlame();
      }
    }
    flameTickTimer += kFlameTick;
  }
  burning.clear();
}

void CPVehicle::SpinBarrels() {
  barrelAngle += g_FrameTime * kBarrelSpin;
  if (CPSmartPtr<CPGameObject> barrels = weaponModel->GetChild("stvol")) {
    barrels->SetOrientation(QuaternionRotationAxis(PVector3(0, 1, 0), barrelAngle));
  }
}

PVector3 CPVehicle::AimWeapon(const PVector3& aim, CPGameObject* target, float* elevation) {
  const PVector3 from = Vec3TransformCoord(weaponModel->GetPosition(), GetWorldMatrix());
  const PVector3 front = Vec3TransformNormal(PVector3(0, -1, 0), GetWorldMatrix());
  const PVector2 front2 = Flat(front);
  const bool targetHasBody =
      target && target->GetPhysicData() && target->GetPhysicData()->HasBody();
  const float height = targetHasBody ? target->GetQueryBox().centre.z : aim.z;
  PVector3 toAim(aim.x - from.x, aim.y - from.y, height - from.z);
  const PVector2 toAim2 = Flat(toAim);
  const float cosine = toAim2.x * front2.x + toAim2.y * front2.y;
  const float sine = toAim2.x * front2.y - toAim2.y * front2.x;
  float yaw = SafeAcos(cosine);
  if (sine > 0) {
    yaw = -yaw;
  }
  PQuaternion turn = QuaternionRotationAxis(PVector3(0, 0, 1), yaw);
  *elevation = 0;
  if (weaponKind == WEAPON_ROCKETS) {
    const float reach = std::sqrt(toAim.x * toAim.x + toAim.y * toAim.y);
    *elevation =
        kPi / 2 - 0.5f * SafeAsin(std::min(1.0f, kGravity * reach / (kRocketSpeed * kRocketSpeed)));
    turn = QuaternionMultiply(QuaternionRotationAxis(PVector3(1, 0, 0), -*elevation), turn);
  }
  weaponModel->SetOrientation(turn);
  weaponModel->UpdateTransform();
  if (!targetHasBody) {
    toAim.z = 0;
  }
  return toAim;
}

void CPVehicle::Fire(const PVector3& toAim, float elevation) {
  const std::optional<float> cost = ShotCost();
  float& load = ammunition[size_t(std::clamp(weaponIndex, 0, 2))];
  if (cost && load >= *cost) {
    // The next muzzle; a car model without the flare fires from the weapon.
    if (CPGameObject* flare = muzzleFlares[size_t(muzzleIndex)].Get()) {
      flare->SetVisible(false);
    }
    muzzleIndex = (muzzleIndex + 1) % 4;
    CPGameObject* flare = muzzleFlares[size_t(muzzleIndex)].Get();
    if (flare) {
      flare->SetVisible(true);
    }
    const PVector3 muzzle = WorldPosition(flare ? *flare : *weaponModel);
    LaunchShots(muzzle, Vec3Normalize(toAim), elevation, flare);
    if (m_weapon && m_weapon->launch != EWeaponLaunch::kNone) {
      cooldown = 1.0f / weaponRecord.shotsPerSecond;
      load -= *cost;
    }
  }
  if (!cost || load < *cost) {
    weaponEmpty = true;
  }
  SendScript("gamemenu", "update_game_interface");
}

void CPVehicle::LaunchShots(const PVector3& muzzle, const PVector3& direction, float elevation,
                            CPGameObject* flare) {
  const CPWeaponKind* weapon = m_weapon;
  CPWeaponsSystem* weapons = GetWeaponsSystem();
  if (!weapon || weapon->launch == EWeaponLaunch::kNone) {
    return;
  }
  if (weapon->launch == EWeaponLaunch::kFlame) {
    EmitFlame(muzzle, direction);
    return;
  }
  // A computer car's shots are the enemy side's: those can hit the player's
  // car.
  const bool enemySide = !(m_flags & kVehiclePlayer) && weapon->enemyShot;
  const char* name = enemySide ? weapon->enemyShot : weapon->playerShot;
  const float damage = weaponRecord.damagePerProjectile;
  const CPSmartPtr<CPGameObject> gun = weaponModel;
  if (!weapons || !name) {
    return;
  }
  if (weapon->launch == EWeaponLaunch::kOnFlare && !enemySide) {
    // The charge gathers in the flare's own frame: it starts there and flies
    // along its -y. An enemy's ball knows no frame: it leaves the muzzle
    // along the aim as a bullet does.
    weapons->CreateShot(name, PVector3(), PVector3(0, -1, 0), damage,
                        flare ? CPSmartPtr<CPGameObject>(flare) : gun, 0);
    return;
  }
  // The pellet count may come from the catalogue: a closing program stops.
  const int32_t pellets = weapon->pelletsFromRecord ? weaponRecord.pelletsPerShot : 1;
  for (int32_t i = 0; i < pellets && !QuitSignalled(); ++i) {
    PVector3 along = direction;
    if (weapon->carSpread == EWeaponSpread::kAboutAim) {
      along = WeaponSpreadAbout(weapon->spread, direction);
    } else if (weapon->carSpread == EWeaponSpread::kShotgun) {
      along = WeaponSpread(weapon->spread, PVector3(-0.2f, 0, -direction.x), SafeAcos(direction.y));
    }
    if (weapon->launch == EWeaponLaunch::kBallistic) {
      // The third component carries the elevation, in radians.
      along = PVector3(direction.x, direction.y, elevation);
    }
    weapons->CreateShot(name, muzzle, along, damage, gun, 0);
    if (weapon->casing) {
      EjectCasing(*gun);
    }
  }
}

void CPVehicle::EmitFlame(const PVector3& muzzle, const PVector3& direction) {
  CPParticlesManager* particles = GetParticlesManager();
  if (!particles) {
    return;
  }
  auto jitter = [] { return (Random01() * 2 - 1) * kFlameJitter; };
  const float yaw = jitter();
  const float pitch = jitter();
  const float roll = jitter();
  CPParticleEmitInfo info;
  info.typeName = "firethrower";
  info.position = muzzle;
  info.velocity =
      Vec3TransformNormal(direction * kFlameSpeed, MatrixRotationYawPitchRoll(yaw, pitch, roll));
  info.lifetime = 0.8f + 0.3f * Random01();
  info.callback = &CPVehicle::OnFlameParticle;
  info.SetObject(this);
  particles->AddParticle(info);
}

void CPVehicle::EjectCasing(const CPGameObject& model) {
  CPParticlesManager* particles = GetParticlesManager();
  if (!particles) {
    return;
  }
  CPParticleEmitInfo info;
  info.typeName = "gilze";
  info.position = WorldPosition(model);
  info.velocity =
      Vec3TransformNormal(PVector3(-1, 0, 2), model.GetWorldMatrix()) * (4 + Random01());
  info.acceleration = PVector3(0, 0, -24.8f);
  info.startSize = 0.2f;
  info.lifetime = 1 + Random01();
  particles->AddParticle(info);
}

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
    AddToBurning(*vehicle, ray.hitObject);
    particle->age = kEndedParticleAge;
  }
  bool any = false;
  for (CPGameObject* object : touched) {
    if (object != vehicle) {
      AddToBurning(*vehicle, object);
      any = true;
    }
  }
  if (any) {
    particle->age = kEndedParticleAge;
  }
}

// ---- damage and death ----

bool CPVehicle::Damage(float amount) {
  const CPGameData* data = GetGameData();
  amount *= data ? data->GetDamageFactor() : 1.0f;
  if (armour > kArmourCritical && armour - amount <= kArmourCritical) {
    SendScript("main", "say_critical");
  }
  armour -= amount;
  if (armour >= 0) {
    SendScript("gamemenu", "update_game_interface");
    return true;
  }
  armour = 0;
  SendScript("gamemenu", "update_game_interface");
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
  maxArmour = record && record->value > 0 ? record->value : kBareArmour;
  armour = maxArmour;
}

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
