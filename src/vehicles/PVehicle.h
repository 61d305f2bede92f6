// The armed vehicle: the scene object of every car in a level, the player's
// and the computer's alike (told apart by the flag word). It owns its driving
// model (the scene object's car reference, a CPCar) and its body, keeps the
// driver's input, armour, damage, the timers of the pick-up effects, its
// weapons (CPVehicleWeapons) and its ground shadow. The level updates and
// draws the player's vehicle once per frame; scripts and the computer-car
// controller drive vehicles through the operations below.
//
// The object name is "PLAYER" for every vehicle. The vehicle owns its shadow
// object. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/PSmartPtr.h"
#include "platform/Math3D.h"
#include "vehicles/PVehicleWeapons.h"
#include "world/PGameObject.h"

class CPCar;
struct CPParticle;
class CPPerspectiveCamera;
class CPRenderBlock;
class CPTerrainQuery;

// Bits of the flag word.
constexpr int32_t kVehicleLightSide = 1;
constexpr int32_t kVehicleDarkSide = 2;
constexpr int32_t kVehicleTraffic = 4;
constexpr int32_t kVehiclePlayer = 8;

// Where a respawned car is put: where it is along the track, a drop of two
// metres above the ground there; off the terrain, at the track's start.
constexpr float kRespawnDrop = 2;
constexpr PVector3 kRespawnPoint{0, 5, kRespawnDrop};
// The armour of a car without armour bought.
constexpr float kBareArmour = 200;

class CPVehicle : public CPGameObject {
 public:
  // Named "PLAYER"; unlocked, full armour and ammunition, no effect running.
  CPVehicle();
  // Deletes the shadow.
  ~CPVehicle() override;
  // Its weapons refer to it: a vehicle is never copied.
  CPVehicle(const CPVehicle&) = delete;
  CPVehicle& operator=(const CPVehicle&) = delete;

  // The per-frame update: wreck and defeat, timers, motion blur, gloom,
  // slow-down, engine temperature, the drive, the temporary lock, the nitro
  // run and the flip recovery.
  void Update();
  // Submits the vehicle and its shadow laid on `terrain` when the view camera
  // sees the vehicle's box; while the post-respawn blink runs, every fourth
  // frame is skipped.
  void Draw(CPRenderBlock* block, const CPPerspectiveCamera& viewCamera,
            const CPTerrainQuery& terrain);
  // Clears the wrecked and dead-reported flags and loads "shadow.rdf" as the
  // shadow, with the car's shadow texture. True.
  bool CreateShadow();

  // Ignored while locked; the throttle is stored as 0 during a nitro run.
  void SetDriveInput(float throttle, float steering);
  void Brake(bool on);
  // Locking stops the car's input and holds its brakes.
  void Lock(bool on);
  void SetNitroHold(bool on);
  // One impulse of `strength` along the car's travel.
  void NitroImpulse(float strength);
  // A nitro run: `strength` pushes for `duration` seconds, and one impulse now.
  void StartNitro(float strength, float duration);
  // At a world point, when the car has a body.
  void ApplyImpulse(const PVector3& point, const PVector3& impulse);
  // Puts the car back on its wheels at the respawn point (see the .cpp).
  void Respawn(bool force);
  // Over the ground straight under the car, or kRespawnPoint off the terrain.
  PVector3 GetRespawnPoint() const;
  CPCar* GetCar() const;
  // The car's travel vector; zero without a car.
  PVector4 GetCarForward() const;
  int32_t GetFlags() const { return m_flags; }
  void SetFlags(int32_t flags) { m_flags = flags; }
  void SetSpawnDelay(float seconds) { m_spawnDelay = seconds; }

  // The tilt from upright, radians.
  float GetTilt() const;

  // ---- Contacts (PVehicle_Contacts.cpp) ----
  // While the race runs: tests the vehicle's box against every object of the
  // game data's bonus list and applies the rule of each one it touches.
  // Pick-ups ("bonus_remont", and the objects with a descendant "glow3",
  // "glow2", "glow6", "glow4" or "portal_a") act on cars that are not traffic
  // and leave the list; the obstacles ("sphera", "v_bii", "light", "halo")
  // push, spin, stop or repel the cars of one side and stay.
  void HandleContacts();

  // ---- Weapons, damage and death (PVehicle_Weapons.cpp) ----
  // The weapon state and its rules are the weapons object's (see
  // PVehicleWeapons.h); these named operations forward to it.
  //
  // Applies the weapon index (nothing while wrecked): shows the current
  // slot's weapon and aims it at the stored aim point.
  void SelectWeapon();
  // Step to the previous or next slot that holds a weapon, then select it.
  void SelectPrevWeapon();
  void SelectNextWeapon();
  // Aims the weapon at `aim` (or the target's middle) and fires it while
  // its trigger is held.
  void UpdateWeapon(const PVector3& aim, CPGameObject* target);
  CPVehicleWeapons& GetWeapons() { return m_weapons; }
  const CPVehicleWeapons& GetWeapons() const { return m_weapons; }
  // One cartridge case thrown from the weapon model.
  void EjectCasing(const CPGameObject& weaponModel);
  // The flame-thrower particle's callback (the particle carries the vehicle):
  // objects the flame touches join the vehicle's burning set, which the next
  // UpdateWeapon damages, and the particle ends.
  static void OnFlameParticle(CPObject* owner, CPParticle* particle);
  // Armour damage, times the game data's damage factor; false (and
  // "player_dead" to the group "main", once) when the armour is used up.
  using CPGameObject::Damage;
  bool Damage(float amount);
  // Hidden, no longer hit by rays, its body out of the physics world.
  void Kill();
  // Full armour of the working setup's armour item (its catalogue value), or
  // kBareArmour without one: what the player bought protects the car.
  void TakeArmour();
  // Armour given back, up to the maximum.
  void AddArmour(float amount);
  int32_t GetAbilityCount() const { return m_abilityCount; }
  void SetAbilityCount(int32_t count) { m_abilityCount = count; }

  // The vehicle's update and contacts set these; scripts, the panel and the
  // level read them.
  float flipTimer = 0;
  float blinkTimer = 0;
  float steering = 0;
  float throttle = 0;
  float engineTemperature = 0;
  // Per second: the engine heats up in 20 s of throttle, cools in 10 s.
  float engineHeatingRate = 0.05f;
  float engineCoolingRate = 0.1f;
  float armour = 100000.0f;
  float maxArmour = 100000.0f;
  bool deadReported = false;
  bool locked = false;
  bool nitroHold = false;
  bool lockTimerRunning = false;
  float lockTimer = 0;
  // Touching a light barrier in the last contact pass: a barrier stops a car
  // once as it comes in, so a car held inside it can leave when the lock ends.
  bool inBarrier = false;
  float defeatTimer = 0;
  bool defeatAnnounced = false;
  int32_t pushCount = 0;
  double lastPushTime = 0;
  PVector3 pushDirection;
  double lastHaloTime = 0;
  float blurTimer = 0;
  bool blurRunning = false;
  float damageLevel = 0;
  float smokeTimer = 0;
  bool inGloom = false;
  float gloomTimer = 0;
  bool slowed = false;
  float slowTimer = 0;
  // The car description's camera "min" and "max", for computer cars.
  std::array<int32_t, 2> cameraLimits{0, 0};
  bool wrecked = false;
  // A car counts as wrecked once its damage level reaches this, whether or
  // not its wreck effects (which wait for a locked car) have run.
  static constexpr float kWreckDamage = 100;
  bool HasWreckDamage() const { return damageLevel >= kWreckDamage; }

  CPGameObject* GetShadow() const { return m_shadow.Get(); }

 private:
  void WreckEffects(float dt);
  void Defeat(float dt);
  void MotionBlur(float dt);
  void Gloom(float dt);
  void SlowDown(float dt);
  void EngineTemperature(float dt);
  void TemporaryLock(float dt);
  void NitroRun(float dt);
  void FlipRecovery(float dt);
  // HandleContacts' steps: the box the model meets objects with (its query
  // box or its cull box), the contact test and the rules (true when the
  // entry is consumed).
  const CPAxisBox& ContactBox() const;
  bool Touches(const CPAxisBox& own, const CPGameObject& object) const;
  bool TakePickUp(const CPGameObject& object);
  // TakePickUp's rules, one a kind of pick-up; a message shows only on the
  // player's vehicle.
  void ShowPickUpMessage(const char* text) const;
  void TakeRepair(const CPGameObject& object);
  void TakeSpeedUp(const CPGameObject& object);
  void TakeSlowDown(const CPGameObject& object);
  void TakeAbilityMinus(const CPGameObject& object);
  void TakeAbilityPlus(const CPGameObject& object);
  void EnterGloom(const CPGameObject& object);
  void MeetObstacle(const CPGameObject& object, bool wasInBarrier);
  void SpeedUp();
  // The sphere's and the halo's pushes; false when the push is held back
  // (a series of pushes spent, a halo met again too soon).
  bool SphereObstacle(const CPGameObject& object);
  bool HaloObstacle(const CPGameObject& object);
  // The vehicle's forward direction (local -y) in the world, unit length.
  PVector3 Forward() const;
  bool IsLevelPlayer() const;
  void DeleteShadow();

  int32_t m_flags = 0;
  float m_spawnDelay = 0;
  int32_t m_abilityCount = 0;
  CPVehicleWeapons m_weapons{*this};
  CPSmartPtr<CPGameObject> m_shadow;
};
