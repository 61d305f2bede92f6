// The armed vehicle: the scene object of every car in a level, the player's
// and the computer's alike (told apart by the flag word). It owns its driving
// model (the scene object's car reference, a CPCar) and its body, keeps the
// driver's input, armour, damage, the timers of the pick-up effects, the
// weapon state and its ground shadow. The level updates and draws the
// player's vehicle once per frame; scripts and the computer-car controller
// drive vehicles through the operations below.
//
// The object name is "PLAYER" for every vehicle. The vehicle owns its shadow
// object. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/PSmartPtr.h"
#include "platform/Math3D.h"
#include "weapons/PWeaponKinds.h"
#include "world/PGameObject.h"
#include "world/PGameRecords.h"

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
  // The slots are weapons 1 to 3 of the game data's working car setup. A
  // weapon is drawn by the descendant of the car model named after it, with
  // four muzzle flares "flare_<name>", "flare_<name>_01", "_02" and "_03".
  //
  // Applies the weapon index (nothing while wrecked): hides the old weapon,
  // shows the slot's weapon, copies its catalogue record, takes its flares
  // (hidden) and its firing family, and aims it at the stored aim point. The
  // weapon-empty flag then says whether this weapon's load can pay for a
  // shot, so an emptied weapon does not keep the others from firing.
  void SelectWeapon();
  // Step to the previous or next slot that holds a weapon ("undo_weapon"
  // plays when none other does, else "change_weapon"), then select it; -1
  // when no slot holds one.
  void SelectPrevWeapon();
  void SelectNextWeapon();
  // Holds or lets go of the trigger. It holds only while a weapon is
  // selected whose load can still pay for a shot; the flame thrower bites at
  // once when its trigger is pressed.
  void SetTrigger(bool on);
  // The same for the mine trigger: it holds only while mines are ready.
  void SetMineTrigger(bool on);
  // Stores the aim point, turns the weapon towards it (or towards the
  // target's middle when the target has a body) and, while the trigger is
  // held and the cooldown has run out, fires the weapon's family of shots
  // from its next muzzle flare. Nothing while wrecked or without a weapon.
  void UpdateWeapon(const PVector3& aim, CPGameObject* target);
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
  // Loads the working setup's mine: its item name, and as many mines as its
  // catalogue record's first integer; ready when there is at least one.
  void TakeMines();
  // While the mine trigger is held: drops one mine behind the car, thrown
  // back and down, and lets go of the trigger (one mine a press). The last
  // one empties the rack.
  void DropMine();
  // What one shot of the current weapon takes of its slot's load (1 = a
  // full load); none when its record cannot fire (a full load or a rate of
  // 0 or less).
  std::optional<float> ShotCost() const;
  // The working setup's weapon name of a slot (0 to 2); "" for none.
  static std::string SlotWeaponName(int32_t slot);

  // Read and set by scripts, pick-ups and the level.
  float flipTimer = 0;
  float blinkTimer = 0;
  float flameTickTimer = 0;
  float barrelAngle = 0;
  float mineFactor = 0;
  float steering = 0;
  float throttle = 0;
  int32_t weaponIndex = 0;
  std::string weaponName;
  bool weaponEmpty = false;
  bool mineEmpty = false;
  float engineTemperature = 0;
  CPSmartPtr<CPGameObject> weaponModel;
  std::array<CPSmartPtr<CPGameObject>, 4> muzzleFlares;
  int32_t muzzleIndex = 0;
  PVector3 aimPoint;
  std::array<float, 3> ammunition{1.0f, 1.0f, 1.0f};
  CPWeaponRecord weaponRecord;
  bool mineTrigger = false;
  bool mineReady = false;
  std::string mineItem;
  int32_t mineCount = 0;
  bool fireTrigger = false;
  int32_t weaponKind = 0;
  float cooldown = 0;
  // Per second: the engine heats up in 20 s of throttle, cools in 10 s.
  float engineHeatingRate = 0.05f;
  float engineCoolingRate = 0.1f;
  float armour = 100000.0f;
  float maxArmour = 100000.0f;
  // Objects the flame thrower touched since the last weapon update, each
  // once, in the order the flames touched them: the order they are damaged
  // in, where each may draw random numbers and launch shots. An object
  // deleted meanwhile reads as null and is skipped.
  std::vector<CPSmartPtr<CPGameObject>> burning;
  bool deadReported = false;
  bool locked = false;
  bool nitroHold = false;
  bool lockTimerRunning = false;
  float lockTimer = 0;
  // Touching a light barrier in the last contact pass: a barrier stops a car
  // once as it comes in, so a car held inside it can leave when the lock ends.
  bool inBarrier = false;
  int32_t abilityCount = 0;
  float defeatTimer = 0;
  bool defeatAnnounced = false;
  int32_t pushCount = 0;
  double lastPushTime = 0;
  PVector3 pushDirection;
  double lastHaloTime = 0;
  std::string modelName;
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
  // HandleContacts' rules; true when the entry is consumed.
  bool Touches(const CPGameObject& object) const;
  bool TakePickUp(const CPGameObject& object);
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
  // One slot back (-1) or on (+1) to the next that holds a weapon.
  void StepWeapon(int32_t step);
  // UpdateWeapon's steps.
  void BurnTick();
  void SpinBarrels();
  PVector3 AimWeapon(const PVector3& aim, CPGameObject* target, float* elevation);
  void Fire(const PVector3& aim, float elevation);
  void LaunchShots(const PVector3& muzzle, const PVector3& direction, float elevation,
                   CPGameObject* flare);
  void EmitFlame(const PVector3& muzzle, const PVector3& direction);

  int32_t m_flags = 0;
  float m_spawnDelay = 0;
  // The current weapon's row; null for a name that fires nothing.
  const CPWeaponKind* m_weapon = nullptr;
  CPSmartPtr<CPGameObject> m_shadow;
};
