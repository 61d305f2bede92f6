/*
 * Runs one enemy on a scene model: Choose faces the player and picks an animation by planar
 * distance, OnAnimationStopped routes each ended animation to the next one, and Think applies the
 * current melee or fire animation on each call. m_currentAnimation is the state all of these read;
 * m_killed and m_deathReported stop new choices, and both Damage and the blast in Strike end in
 * ReportDeath. Setup offsets (reach, push, muzzle) are turned by the model's yaw before use.
 */
#include "ai/AI_Enemy.h"

#include <cmath>
#include <cstdio>

#include "Sound/NAudio.h"
#include "Sound/NSound.h"
#include "engine/Helpers.h"
#include "engine/PEventCounts.h"
#include "engine/script/PScriptManager.h"
#include "platform/Random.h"
#include "vehicles/PVehicle.h"
#include "weapons/PShot.h"
#include "weapons/PShotLevel.h"
#include "weapons/PWeaponKinds.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameData.h"
#include "world/PGameObject.h"
#include "world/PPhysicData.h"

namespace {

constexpr int32_t kStateAfterFire = 1;
constexpr int32_t kStateDead = 4;
// Blows start this high above the enemy's feet, about a car's middle.
constexpr float kStrikeHeight = 1.5f;

PVector3 WorldPosition(const CPGameObject& object) {
  const PMatrix& m = object.GetWorldMatrix();
  return PVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// Where shots at the car are aimed: the middle of the boxes rays meet. The
// car's own position lies at its underside, under every box: shots aimed
// there pass beneath the car and strike the road before it.
PVector3 AimPoint(const CPGameObject& car) {
  const CPAxisBox& box = car.GetQueryBox();
  // A box whose minimum exceeds its maximum counts as empty, and the car's position is used
  // instead.
  return box.min.x <= box.max.x ? box.centre : WorldPosition(car);
}

bool IsPartOf(const CPGameObject* object, const CPGameObject* whole) {
  // Walks the parent chain, so a ray hitting any child object of the player still counts as the
  // player.
  for (; object; object = object->GetParent().Get()) {
    if (object == whole) {
      return true;
    }
  }
  return false;
}

float PlanarDistance(const PVector3& a, const PVector3& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

void Launch(const char* prototype, const PVector3& at, const PVector3& direction) {
  if (CPWeaponsSystem* weapons = GetWeaponsSystem()) {
    weapons->CreateShot(prototype, at, direction, -1, {}, 0);
  }
}

}  // namespace

AI_Enemy::AI_Enemy(CPGameObject* model, const AI_EnemySetup& setup)
    : m_model(model),
      m_setup(setup),
      m_weapon(FindWeaponKind(setup.weaponKind)),
      m_health(setup.health) {}

void AI_Enemy::SetAnimation(const std::string& name, bool loop, bool force, int32_t start) {
  // A repeat of the current animation is ignored unless forced; every call in this file forces, so
  // a choice always restarts it.
  if (name == m_currentAnimation && !force) {
    return;
  }
  m_currentAnimation = name;
  CPAnimationRequest request;
  request.name = name;
  request.speed = 1.0f;
  // One pass: its end is where the next animation is chosen.
  request.loop = 1;
  // `loop` only decides whether a report frame is asked for: `start` when true, -1 otherwise; the
  // animation itself always plays once.
  request.reportFrame = loop ? start : -1;
  m_model->PlayAnimation(request, true);
}

void AI_Enemy::Begin() {
  Choose();
}

void AI_Enemy::SetState(int32_t number) {
  m_stateTimer = 0;
  m_state = m_setup.stateTable[number];
}

PVector3 AI_Enemy::Forward() const {
  return Vec3TransformNormal(m_setup.referenceForward,
                             MatrixRotationQuaternion(m_model->GetOrientation()));
}

void AI_Enemy::Choose() {
  if (m_killed || m_deathReported) {
    return;
  }
  IPShotLevel* level = GetShotLevel();
  CPGameObject* player = level ? level->GetShotPlayer() : nullptr;
  if (!player) {
    SetAnimation("idle", false, true, -1);
    return;
  }
  const PVector3 enemy = WorldPosition(*m_model);
  const PVector3 target = WorldPosition(*player);
  // Flattened to the ground plane, so height differences never tilt the enemy.
  const PVector3 toTarget = Vec3Normalize(PVector3(target.x - enemy.x, target.y - enemy.y, 0));
  if (Vec3LengthSq(toTarget) > 0) {
    const PVector3& rest = m_setup.referenceForward;
    // Signed angle from the rest forward to the target about the vertical axis: rest (1,0,0) and
    // direction (0,1,0) give atan2(1, 0), a quarter turn.
    const float yaw = std::atan2(rest.x * toTarget.y - rest.y * toTarget.x,
                                 rest.x * toTarget.x + rest.y * toTarget.y);
    m_model->SetOrientation(QuaternionRotationAxis(PVector3(0, 0, 1), yaw));
    m_model->UpdateTransform();
  }
  const float distance = PlanarDistance(enemy, target);
  // Melee wins when both ranges hold; fire also needs a weapon with an enemy shot.
  if (distance <= m_setup.meleeRange) {
    SetAnimation("melee1", true, true, m_setup.melee1.start);
  } else if (m_weapon && m_weapon->enemyShot && distance <= m_setup.fireRange) {
    SetAnimation("fire_in", false, true, -1);
  } else {
    SetAnimation("idle", false, true, -1);
  }
}

void AI_Enemy::OnAnimationStopped() {
  // Copied because SetAnimation below replaces m_currentAnimation.
  const std::string ended = m_currentAnimation;
  // The dead start nothing; only their fall still ends.
  if ((m_killed || m_deathReported) && ended != "death1" && ended != "death2") {
    return;
  }
  IPShotLevel* level = GetShotLevel();
  CPGameObject* player = level ? level->GetShotPlayer() : nullptr;
  const float distance =
      player ? PlanarDistance(WorldPosition(*m_model), WorldPosition(*player)) : INFINITY;
  if (ended == "melee1" || ended == "melee2") {
    if (distance <= m_setup.meleeRange) {
      const int32_t variants = m_setup.meleeVariants > 1 ? m_setup.meleeVariants : 1;
      // Picks 1 to variants: with 3, Rand() % 3 + 1 gives melee1, melee2 or melee3; only melee2
      // uses its own start frame, the others melee1's.
      const int32_t i = Rand() % variants + 1;
      char next[24];
      std::snprintf(next, sizeof(next), "melee%d", int(i));
      m_nextAnimation = next;
      SetAnimation(m_nextAnimation, true, true, (i == 2 ? m_setup.melee2 : m_setup.melee1).start);
    } else {
      Choose();
    }
  } else if (ended == "fire" && m_firing) {
    if (distance <= m_setup.fireRange) {
      SetAnimation("fire", true, true, m_setup.fire.start);
    } else {
      SetAnimation("fire_out", false, true, -1);
    }
  } else if (ended == "fire_in") {
    SetAnimation("fire", true, true, m_setup.fire.start);
    m_firing = true;
  } else if (ended == "fire_out") {
    SetState(kStateAfterFire);
    m_firing = false;
    Choose();
  } else if (ended == "death1" || ended == "death2") {
    // The body stays where it fell; shots pass through it now.
    m_model->SetCollision(false);
    m_deathFlag = 0;
  } else {
    Choose();
  }
}

void AI_Enemy::Think() {
  IPShotLevel* level = GetShotLevel();
  CPGameObject* player = level ? level->GetShotPlayer() : nullptr;
  if (!player) {
    return;
  }
  PVector3 forward = Forward();
  forward.z = 0;
  forward = Vec3Normalize(forward);
  const PVector3& rest = m_setup.referenceForward;
  // The true angle, also for a forward square to the rest axis.
  float yaw = SafeAcos(Vec3Dot(forward, rest));
  if (Vec3Cross(rest, forward).z < 0) {
    yaw = -yaw;
  }
  const PMatrix turn = MatrixRotationZ(yaw);
  const PVector3 target = WorldPosition(*player);
  const PVector3 enemy = WorldPosition(*m_model);
  const PVector3 toTarget = Vec3Normalize(target - enemy);

  // Only melee and fire act here, once per Think call for as long as one of them plays.
  if (m_currentAnimation == "melee1" || m_currentAnimation == "melee2") {
    Strike(m_currentAnimation == "melee1" ? m_setup.melee1 : m_setup.melee2, enemy, toTarget, turn);
  } else if (m_currentAnimation == "fire") {
    Fire(enemy, AimPoint(*player), turn);
  }
}

void AI_Enemy::Strike(const AI_MeleeRecord& melee, const PVector3& enemy, const PVector3& toTarget,
                      const PMatrix& turn) {
  IPShotLevel* level = GetShotLevel();
  CPRay ray;
  // Above the enemy's own feet: on a hill a fixed height would pass under
  // or over the car.
  ray.origin = PVector3(enemy.x, enemy.y, enemy.z + kStrikeHeight);
  ray.direction = Vec3Normalize(PVector3(toTarget.x, toTarget.y, 0));
  ray.length = Vec3Length(melee.reach);
  ray.ignore = m_model;
  // The contact point, the reach offset turned to the model's yaw and added to its position;
  // sound, impulse and damage all use it.
  const PVector3 hit = enemy + Vec3TransformNormal(melee.reach, turn);
  const PVector3 push = Vec3TransformNormal(melee.push, turn);

  // A weapon with a blast shot turns melee1 into a blast launched at the contact point toward the
  // target, with no ray test, after which the enemy is dead.
  if (m_weapon && m_weapon->blastShot && &melee == &m_setup.melee1) {
    Launch(m_weapon->blastShot, hit, toTarget);
    SetState(kStateDead);
    ReportDeath();
    // It went up with its blast: nothing is left to strike again or be hit.
    m_model->SetVisible(false);
    m_model->SetCollision(false);
    return;
  }
  CPGameObject* player = level->GetShotPlayer();
  // The blow lands only if the ray hits and the object it reports belongs to the player.
  if (!level->TestShotRay(ray, EShotRayTargets::kSceneryAndPlayer) ||
      !IsPartOf(ray.hitObject, player)) {
    return;
  }
  PlaySound(&melee == &m_setup.melee1 ? "hit1" : "hit2", hit);
  if (CPPhysicData* body = player->GetPhysicData()) {
    body->ApplyImpulse(hit, push * melee.pushStrength);
  }
  player->Damage(hit, hit, melee.damage, false, false);
}

void AI_Enemy::Fire(const PVector3& enemy, const PVector3& target, const PMatrix& turn) {
  const CPWeaponKind* weapon = m_weapon;
  if (!weapon || !weapon->enemyShot) {
    return;
  }
  const PVector3 muzzle = enemy + Vec3TransformNormal(m_setup.fire.muzzle, turn);
  const PVector3 aim = Vec3Normalize(target - muzzle);
  const char* shot = weapon->enemyShot;
  // Every third call may switch shot: the counter resets at 3, and a nonzero Rand() % 2 then picks
  // the third shot.
  if (weapon->thirdShot && ++m_rocketCount >= 3) {
    m_rocketCount = 0;
    if (Rand() % 2) {
      shot = weapon->thirdShot;
    }
  }
  // Each pellet is launched on its own; with a spread each gets its own direction about the aim.
  for (int32_t i = 0; i < weapon->enemyPellets; ++i) {
    Launch(shot, muzzle, weapon->spread > 0 ? WeaponSpreadAbout(weapon->spread, aim) : aim);
  }
}

void AI_Enemy::PlaySound(const std::string& word, const PVector3& at) {
  const std::string& name = m_setup.sounds[word];
  CNAudio* audio = CNAudio::Instance();
  CPSmartPtr<CNSound> sound = audio && !name.empty() ? audio->GetSound(name) : nullptr;
  if (!sound) {
    return;
  }
  CNSound::SetPosition(sound.Get(), at, PVector3());
  // Play does not restart a playing sound, so it is stopped and rewound to start the blow's sound
  // over.
  if (sound->IsPlaying()) {
    sound->Stop();
    sound->Rewind();
  }
  sound->Play(0, 0);
}

void AI_Enemy::Damage(const PVector3& hitPoint, const PVector3& direction, float amount,
                      bool noSplash, bool machinesOnly) {
  if (m_setup.immune) {
    return;
  }
  if (CPPhysicData* data = m_model->GetPhysicData()) {
    data->ClearPoseDrive();
  }
  m_hit = true;
  // Health falls unless the hit is for machines only; an enemy whose splash is oil1 takes those
  // hits too.
  if (!machinesOnly || m_setup.splash == "oil1") {
    m_health -= amount;
    if (!noSplash) {
      Launch(m_setup.splash.c_str(), hitPoint, direction * -amount);
    }
  }
  if (m_health > 0) {
    return;
  }
  // The kill is counted, paid and reported once; later hits at zero health only set the dead state
  // again.
  if (!m_killed) {
    CPEventCounts::Count("enemy.killed", m_setup.weaponKind.empty() ? "melee" : m_setup.weaponKind);
    if (CPGameData* data = GetGameData()) {
      data->SetMoney(data->GetMoney() + float(m_setup.reward));
      ++data->kills;
    }
    const bool gibs = m_burstsIntoGibs && m_setup.splash == "blood1";
    if (gibs) {
      m_model->SetVisible(false);
      const PVector3 from = WorldPosition(*m_model) + PVector3(0, 0, m_setup.gibHeight);
      // Between 5 and 9 gibs, each along the vertical axis turned by a random rotation.
      const int32_t count = Rand() % 5 + 5;
      for (int32_t i = 0; i < count; ++i) {
        const float yaw = ShotRandom01() * 2 * kPi;
        const float pitch = ShotRandom01() * 2 * kPi;
        const float roll = ShotRandom01() * 2 * kPi;
        const PVector3 along =
            Vec3TransformNormal(PVector3(0, 0, 1), MatrixRotationYawPitchRoll(yaw, pitch, roll));
        Launch(Rand() % 2 ? "gib1" : "gib2", from, along);
      }
    }
    ReportDeath();
    // It falls where it stood; its blows and shots end with it.
    m_firing = false;
    SetAnimation("death1", false, true, -1);
  }
  m_killed = true;
  SetState(kStateDead);
}

void AI_Enemy::ReportDeath() {
  // Silent enemies never report; the flag keeps a blast followed by damage from reporting twice.
  if (m_setup.deathSilent || m_deathReported) {
    return;
  }
  const PVector3 at = WorldPosition(*m_model);
  char params[160];
  std::snprintf(params, sizeof(params), "%s,%.2f,%.2f,%.2f", m_setup.name.c_str(), at.x, at.y,
                at.z);
  if (CPScriptManager* scripts = GetScriptManager()) {
    scripts->SendCommandToGroup("level", "enemy_death", params);
  }
  m_deathReported = true;
}
