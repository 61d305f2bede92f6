// The vehicle's weapons: the trigger, aiming and firing, the loads and the
// flame thrower's burning set.
#include <algorithm>
#include <cmath>

#include "engine/Helpers.h"
#include "engine/PGlobalTimer.h"
#include "engine/script/PScriptManager.h"
#include "particles/PParticleEmitInfo.h"
#include "particles/PParticlesManager.h"
#include "platform/QuitSignal.h"
#include "platform/Random.h"
#include "vehicles/PVehicle.h"
#include "vehicles/PVehicleWeapons.h"
#include "weapons/PWeaponsSystem.h"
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

float FlameRandom01() {
  return float(Rand()) / float(kRandMax);
}

// The x and y of a vector at unit length; zero stays zero.
PVector2 Flat(const PVector3& v) {
  const PVector3 flat = Vec3Normalize(PVector3(v.x, v.y, 0));
  return PVector2(flat.x, flat.y);
}

PVector3 MuzzlePosition(const CPGameObject& object) {
  const PMatrix& m = object.GetWorldMatrix();
  return PVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

}  // namespace

std::optional<float> CPVehicleWeapons::ShotCost() const {
  if (m_record.fullLoad <= 0 || !(m_record.shotsPerSecond > 0)) {
    return std::nullopt;
  }
  return float(m_record.pelletsPerShot) / float(m_record.fullLoad);
}

bool CPVehicleWeapons::Spend(int32_t slot, float cost) {
  if (slot < 0 || slot >= kSlots || !(cost >= 0) || !(m_loads[size_t(slot)] >= cost)) {
    return false;
  }
  m_loads[size_t(slot)] -= cost;
  return true;
}

void CPVehicleWeapons::Cool(float seconds) {
  m_cooldown -= seconds;
}

void CPVehicleWeapons::Burn(CPGameObject* object) {
  const auto same = [object](const CPSmartPtr<CPGameObject>& entry) {
    return entry.Get() == object;
  };
  if (object && object != &m_carrier && std::none_of(m_burning.begin(), m_burning.end(), same)) {
    m_burning.emplace_back(object);
  }
}

void CPVehicleWeapons::SetTrigger(bool on) {
  m_trigger = on && m_index >= 0 && !m_empty;
  if (m_trigger && m_kind == WEAPON_FLAMETHROWER) {
    m_flameTickTimer = 0;
  }
}

void CPVehicleWeapons::Update(const PVector3& aim, CPGameObject* target) {
  if (m_carrier.wrecked) {
    return;
  }
  m_aimPoint = aim;
  if (!m_model) {
    return;
  }
  if (m_kind == WEAPON_FLAMETHROWER) {
    BurnTick();
  }
  if (m_kind == WEAPON_HEAVY_GUN && m_trigger) {
    SpinBarrels();
  }
  float elevation = 0;
  const PVector3 toAim = Aim(aim, target, &elevation);
  if (m_empty || !m_trigger || !(m_cooldown < 0)) {
    return;
  }
  Fire(toAim, elevation);
}

void CPVehicleWeapons::BurnTick() {
  m_flameTickTimer -= g_FrameTime;
  for (int ticks = 0; m_flameTickTimer <= 0; ++ticks) {
    if (ticks == kMaxFlameTicksPerUpdate) {
      m_flameTickTimer = kFlameTick;
      break;
    }
    for (const CPSmartPtr<CPGameObject>& entry : m_burning) {
      if (CPGameObject* object = entry.Get()) {
        object->Damage(object->GetPosition(), object->GetPosition() - m_carrier.GetPosition(),
                       m_record.damagePerProjectile, false, false);
        object->AttachFlame();
      }
    }
    m_flameTickTimer += kFlameTick;
  }
  m_burning.clear();
}

void CPVehicleWeapons::SpinBarrels() {
  m_barrelAngle += g_FrameTime * kBarrelSpin;
  if (CPSmartPtr<CPGameObject> barrels = m_model->GetChild("stvol")) {
    barrels->SetOrientation(QuaternionRotationAxis(PVector3(0, 1, 0), m_barrelAngle));
  }
}

PVector3 CPVehicleWeapons::Aim(const PVector3& aim, CPGameObject* target, float* elevation) {
  const PMatrix& world = m_carrier.GetWorldMatrix();
  const PVector3 from = Vec3TransformCoord(m_model->GetPosition(), world);
  const PVector3 front = Vec3TransformNormal(PVector3(0, -1, 0), world);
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
  if (m_kind == WEAPON_ROCKETS) {
    const float reach = std::sqrt(toAim.x * toAim.x + toAim.y * toAim.y);
    *elevation =
        kPi / 2 - 0.5f * SafeAsin(std::min(1.0f, kGravity * reach / (kRocketSpeed * kRocketSpeed)));
    turn = QuaternionMultiply(QuaternionRotationAxis(PVector3(1, 0, 0), -*elevation), turn);
  }
  m_model->SetOrientation(turn);
  m_model->UpdateTransform();
  if (!targetHasBody) {
    toAim.z = 0;
  }
  return toAim;
}

void CPVehicleWeapons::Fire(const PVector3& toAim, float elevation) {
  const std::optional<float> cost = ShotCost();
  // A model set without a slot (the scripts' SetCurrentWeapon) fires on the
  // first slot's load.
  const int32_t slot = std::clamp(m_index, 0, kSlots - 1);
  if (cost && m_loads[size_t(slot)] >= *cost) {
    // The next muzzle; a car model without the flare fires from the weapon.
    if (CPGameObject* flare = m_flares[size_t(m_muzzleIndex)].Get()) {
      flare->SetVisible(false);
    }
    m_muzzleIndex = (m_muzzleIndex + 1) % 4;
    CPGameObject* flare = m_flares[size_t(m_muzzleIndex)].Get();
    if (flare) {
      flare->SetVisible(true);
    }
    LaunchShots(MuzzlePosition(flare ? *flare : *m_model), Vec3Normalize(toAim), elevation, flare);
    if (m_weapon && m_weapon->launch != EWeaponLaunch::kNone) {
      m_cooldown = 1.0f / m_record.shotsPerSecond;
      Spend(slot, *cost);
    }
  }
  if (!cost || m_loads[size_t(slot)] < *cost) {
    m_empty = true;
  }
  if (CPScriptManager* scripts = GetScriptManager()) {
    scripts->SendCommandToScript("gamemenu", "update_game_interface", "");
  }
}

void CPVehicleWeapons::LaunchShots(const PVector3& muzzle, const PVector3& direction,
                                   float elevation, CPGameObject* flare) {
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
  const bool enemySide = !(m_carrier.GetFlags() & kVehiclePlayer) && weapon->enemyShot;
  const char* name = enemySide ? weapon->enemyShot : weapon->playerShot;
  const float damage = m_record.damagePerProjectile;
  const CPSmartPtr<CPGameObject> gun = m_model;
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
  const int32_t pellets = weapon->pelletsFromRecord ? m_record.pelletsPerShot : 1;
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
      m_carrier.EjectCasing(*gun);
    }
  }
}

void CPVehicleWeapons::EmitFlame(const PVector3& muzzle, const PVector3& direction) {
  CPParticlesManager* particles = GetParticlesManager();
  if (!particles) {
    return;
  }
  auto jitter = [] { return (FlameRandom01() * 2 - 1) * kFlameJitter; };
  const float yaw = jitter();
  const float pitch = jitter();
  const float roll = jitter();
  CPParticleEmitInfo info;
  info.typeName = "firethrower";
  info.position = muzzle;
  info.velocity =
      Vec3TransformNormal(direction * kFlameSpeed, MatrixRotationYawPitchRoll(yaw, pitch, roll));
  info.lifetime = 0.8f + 0.3f * FlameRandom01();
  info.callback = &CPVehicle::OnFlameParticle;
  info.SetObject(&m_carrier);
  particles->AddParticle(info);
}
