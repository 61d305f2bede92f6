// The armed vehicle's weapons: choosing the current weapon, aiming and firing
// it, the flame thrower's burning set, cartridge cases, armour damage and
// death.
#include <algorithm>
#include <cmath>

#include "Sound/NAudio.h"
#include "engine/Helpers.h"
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
constexpr float kHeavyGunSpread = 0.1f;
constexpr float kShotgunSpread = 0.4f;
constexpr float kFlameSpeed = 14;
constexpr float kFlameJitter = 0.1f;
constexpr float kArmourCritical = 20;
constexpr float kEndedParticleAge = 1000;

struct WeaponFamily {
  const char* name;
  EWeaponKind kind;
};

constexpr WeaponFamily kFamilies[] = {
    {"lgun", WEAPON_MACHINE_GUN},   {"mgun", WEAPON_MACHINE_GUN},
    {"mgun2x", WEAPON_MACHINE_GUN}, {"lgun2x", WEAPON_TWIN_GUN},
    {"hmgun", WEAPON_HEAVY_GUN},    {"ssrlauncher", WEAPON_SMALL_ROCKETS},
    {"rlauncher", WEAPON_ROCKETS},  {"plasma", WEAPON_PLASMA},
    {"shotgun", WEAPON_SHOTGUN},    {"autoshotgun", WEAPON_SHOTGUN},
    {"gauss", WEAPON_GAUSS},        {"firethrower", WEAPON_FLAMETHROWER},
};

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
  if (object && object != &vehicle) {
    vehicle.burning.emplace(object->GetSerial(), object);
  }
}

}  // namespace

PVector3 WeaponSpread(float cone, const PVector3& axis, float angle) {
  PVector3 v = Vec3TransformNormal(PVector3(0, 1, 0), MatrixRotationZ(Random01() * cone));
  v = Vec3TransformNormal(v, MatrixRotationY(Random01() * 2 * kPi));
  return Vec3TransformNormal(v, MatrixRotationAxis(axis, angle));
}

EWeaponKind WeaponKindOf(const std::string& weaponName) {
  for (const WeaponFamily& family : kFamilies) {
    if (weaponName == family.name) {
      return family.kind;
    }
  }
  return WEAPON_NONE;
}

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
    weaponKind = WeaponKindOf(weaponName);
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
    for (auto& [serial, entry] : burning) {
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
    if (weaponKind != WEAPON_NONE) {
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
  CPWeaponsSystem* weapons = GetWeaponsSystem();
  const float damage = weaponRecord.damagePerProjectile;
  const CPSmartPtr<CPGameObject> gun = weaponModel;
  auto shot = [&](const char* name, const PVector3& from, const PVector3& along,
                  const CPSmartPtr<CPGameObject>& owner) {
    if (weapons) {
      weapons->CreateShot(name, from, along, damage, owner, 0);
    }
  };
  switch (weaponKind) {
    case WEAPON_MACHINE_GUN:
    case WEAPON_TWIN_GUN:
      // A computer car's tracers are the enemy side's: those can hit the
      // player's car.
      shot((m_flags & kVehiclePlayer) ? "trasser11" : "trasser21", muzzle, direction, gun);
      EjectCasing(*gun);
      break;
    case WEAPON_HEAVY_GUN:
      shot("trasser12", muzzle,
           WeaponSpread(kHeavyGunSpread, Vec3Cross(PVector3(0, 1, 0), direction),
                        SafeAcos(direction.y)),
           gun);
      EjectCasing(*gun);
      break;
    case WEAPON_SMALL_ROCKETS:
      shot("srocket1", muzzle, direction, gun);
      break;
    case WEAPON_ROCKETS:
      // The third component carries the elevation, in radians.
      shot("rocket1", muzzle, PVector3(direction.x, direction.y, elevation), gun);
      break;
    case WEAPON_PLASMA:
      // In the flare's own frame: the shot starts there and flies along its -y.
      shot("plazma", PVector3(), PVector3(0, -1, 0), flare ? CPSmartPtr<CPGameObject>(flare) : gun);
      break;
    case WEAPON_SHOTGUN:
      // The pellet count comes from the catalogue: a closing program stops.
      for (int32_t i = 0; i < weaponRecord.pelletsPerShot && !QuitSignalled(); ++i) {
        // The aim's height counts as -0.2 in the turn's axis.
        shot("trasser13", muzzle,
             WeaponSpread(kShotgunSpread, PVector3(-0.2f, 0, -direction.x), SafeAcos(direction.y)),
             gun);
        EjectCasing(*gun);
      }
      break;
    case WEAPON_GAUSS:
      shot("gauss1", muzzle, direction, gun);
      break;
    case WEAPON_FLAMETHROWER:
      if (CPParticlesManager* particles = GetParticlesManager()) {
        auto jitter = [] { return (Random01() * 2 - 1) * kFlameJitter; };
        const float yaw = jitter(), pitch = jitter(), roll = jitter();
        CPParticleEmitInfo info;
        info.typeName = "firethrower";
        info.position = muzzle;
        info.velocity = Vec3TransformNormal(direction * kFlameSpeed,
                                            MatrixRotationYawPitchRoll(yaw, pitch, roll));
        info.lifetime = 0.8f + 0.3f * Random01();
        info.callback = &CPVehicle::OnFlameParticle;
        info.SetObject(this);
        particles->AddParticle(info);
      }
      break;
    case WEAPON_NONE:
      break;
  }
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
    if (CPScriptManager* scripts = GetScriptManager()) {
      scripts->SendCommandToGroup("main", "player_dead", "");
    }
  }
  return false;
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
