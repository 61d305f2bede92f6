// The combat controller of an animated enemy: a scene object with a vertex
// animated mesh ("idle", "melee1", "melee2", "fire_in", "fire", "fire_out",
// "death1") whose animation stops and reports reach it through the object.
// It chooses the next animation, strikes or fires at the player's car at the
// report frame of the attack animations, takes damage, pays its reward once
// and reports its death to the level's scripts ("enemy_death").
//
// Between attacks it stands and watches: at the end of every pass it faces
// the player's car and chooses a melee when the car is within its melee
// range, the fire sequence when it is within the firing range, and
// "idle" otherwise. Every animation plays one pass; the attack animations
// report at their start frame.
//
// The model owns its controller (CPGameObject::SetEnemy). The level's player
// car, rays and shots come through the shot level and the weapons system;
// without a player car there is nothing to attack. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/Math3D.h"
#include "world/PEnemyLink.h"

class CPGameObject;
struct CPWeaponKind;

// One blow: the report frame, the reach from the enemy (in its own space),
// the push on the car (a direction in its own space and a strength) and the
// damage.
struct AI_MeleeRecord {
  int32_t start = 0;
  PVector3 reach;
  PVector3 push;
  float pushStrength = 0;
  float damage = 0;
};

struct AI_FireRecord {
  int32_t start = 0;
  PVector3 muzzle;
};

// What an enemy is made of; the description table of the enemy types holds
// one per type.
struct AI_EnemySetup {
  std::string name;
  // The model's forward axis at rest.
  PVector3 referenceForward{0, -1, 0};
  float health = 100;
  // "hmgun", "rocket", "plasma", "mgun", "lgun", "shotgun", "explosion" or ""
  // for an enemy that only strikes.
  std::string weaponKind;
  int32_t meleeVariants = 1;
  float gibHeight = 1;
  // The hit effect: "oil1" for machines, "blood1" for creatures.
  std::string splash = "blood1";
  AI_MeleeRecord melee1;
  AI_MeleeRecord melee2;
  AI_FireRecord fire;
  // Distances from the car (between centres, across the ground) within which
  // the enemy strikes and fires; 0 never.
  float meleeRange = 0;
  float fireRange = 0;
  int32_t reward = 0;
  bool immune = false;
  bool deathSilent = false;
  // Sound names by event word ("hit1", "hit2").
  std::unordered_map<std::string, std::string> sounds;
  // State values by state number (1 after a fire sequence, 4 at death).
  std::map<int32_t, int32_t> stateTable;
};

class AI_Enemy : public CPEnemyLink {
 public:
  // `model` is not counted; it owns the controller.
  AI_Enemy(CPGameObject* model, const AI_EnemySetup& setup);

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "AI_Enemy"; }

  // Unless the name is current and `force` is clear: it becomes current and
  // the model plays it once, reporting at `start` when `loop` is set.
  void SetAnimation(const std::string& name, bool loop, bool force, int32_t start);
  // The first choice, made when the enemy is placed.
  void Begin();

  void OnAnimationStopped() override;
  void Think() override;
  void Damage(const PVector3& hitPoint, const PVector3& direction, float amount, bool noSplash,
              bool machinesOnly) override;
  void SetBurstsIntoGibs(bool bursts) override { m_burstsIntoGibs = bursts; }

  // What tests and the level look at.
  int32_t GetState() const { return m_state; }
  float GetHealth() const { return m_health; }
  const std::string& GetCurrentAnimation() const { return m_currentAnimation; }
  bool IsHit() const { return m_hit; }
  bool IsFiring() const { return m_firing; }
  bool IsKilled() const { return m_killed; }
  bool BurstsIntoGibs() const { return m_burstsIntoGibs; }
  bool IsDeathReported() const { return m_deathReported; }
  const AI_EnemySetup& GetSetup() const { return m_setup; }
  int32_t GetStateTimer() const { return m_stateTimer; }
  // 1 until a death animation has ended.
  int32_t GetDeathFlag() const { return m_deathFlag; }

 private:
  void SetState(int32_t number);
  void ReportDeath();
  // Faces the player's car and starts what its distance calls for.
  void Choose();
  void Strike(const AI_MeleeRecord& melee, const PVector3& enemy, const PVector3& toTarget,
              const PMatrix& turn);
  void Fire(const PVector3& enemy, const PVector3& target, const PMatrix& turn);
  // The sound of the event word, heard from where the blow lands.
  void PlaySound(const std::string& word, const PVector3& at);
  PVector3 Forward() const;

  CPGameObject* m_model;
  AI_EnemySetup m_setup;
  // The row of the setup's weapon; null for blows only.
  const CPWeaponKind* m_weapon;
  int32_t m_state = 0;
  int32_t m_stateTimer = 0;
  float m_health;
  std::string m_currentAnimation;
  bool m_hit = false;
  std::string m_nextAnimation;
  int32_t m_deathFlag = 1;
  bool m_firing = false;
  bool m_burstsIntoGibs = false;
  int32_t m_rocketCount = 0;
  bool m_killed = false;
  bool m_deathReported = false;
};
