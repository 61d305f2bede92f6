// The armed vehicle's weapons: its three slots, the current weapon and how it
// is shown, aimed and fired, each slot's load, the cooldown, the trigger, the
// flame thrower's burning set, the heavy gun's barrels and the mine rack.
// Every change of this state goes through the operations below, which keep
// its rules: a slot's load stays between 0 and 1 and only shots take from it,
// the weapon's record, kind and flares are those of the selected slot's
// weapon, and the mine trigger holds only while the rack is ready and holds a
// mine.
//
// The vehicle owns one and outlives it; the vehicle's named operations
// (SelectWeapon, UpdateWeapon and the others) forward here. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/PSmartPtr.h"
#include "platform/Math3D.h"
#include "weapons/PWeaponKinds.h"
#include "world/PGameRecords.h"

class CPGameObject;
class CPVehicle;

class CPVehicleWeapons {
 public:
  // The slots are weapons 1 to 3 of the game data's working car setup.
  static constexpr int32_t kSlots = 3;
  // Every slot full, slot 0 current but not yet shown, no mines.
  explicit CPVehicleWeapons(CPVehicle& carrier);
  CPVehicleWeapons(const CPVehicleWeapons&) = delete;
  CPVehicleWeapons& operator=(const CPVehicleWeapons&) = delete;

  // ---- selection (PVehicleWeapons.cpp) ----
  // Makes `slot` current (-1: no weapon) and shows it: hides the old weapon,
  // shows the slot's weapon (the carrier's descendant named after it), copies
  // its catalogue record, takes its four muzzle flares "flare_<name>",
  // "flare_<name>_01", "_02" and "_03" (hidden) and its firing family, and
  // aims it at the stored aim point. The weapon-empty flag then says whether
  // this weapon's load can pay for a shot. While the carrier is wrecked the
  // index changes and nothing is shown.
  void Select(int32_t slot);
  // One slot back (-1) or on (+1) to the next that holds a weapon ("undo_weapon"
  // plays when none other does, else "change_weapon"), then Select; -1 when no
  // slot holds one.
  void Step(int32_t step);
  // Only the model: the carrier's descendant of that name, none when absent;
  // the rest of the selection stays.
  void SetModel(const std::string& name);
  // The working setup's weapon name of a slot (0 to 2); "" for none.
  static std::string SlotWeaponName(int32_t slot);

  // ---- aiming and firing (PVehicleWeapons_Fire.cpp) ----
  // Holds or lets go of the trigger. It holds only while a weapon is
  // selected whose load can still pay for a shot; the flame thrower bites at
  // once when its trigger is pressed.
  void SetTrigger(bool on);
  // Stores the aim point, turns the weapon towards it (or towards the
  // target's middle when the target has a body) and, while the trigger is
  // held and the cooldown has run out, fires the weapon's family of shots
  // from its next muzzle flare. Nothing while the carrier is wrecked or
  // without a weapon model.
  void Update(const PVector3& aim, CPGameObject* target);
  // Runs the cooldown down by `seconds`, without a lower bound.
  void Cool(float seconds);
  // What one shot of the current weapon takes of its slot's load (1 = a
  // full load); none when its record cannot fire (a full load or a rate of
  // 0 or less).
  std::optional<float> ShotCost() const;
  // Takes `cost` off the slot's load when the load can pay for it; false
  // (nothing taken) for a load that cannot, a cost below 0 or not a number,
  // or a slot out of range.
  bool Spend(int32_t slot, float cost);
  // An object the flame thrower touched (not the carrier): the next Update
  // damages it once and forgets it. Null is ignored.
  void Burn(CPGameObject* object);

  // ---- the mine rack (PVehicleWeapons_Mines.cpp) ----
  // Loads the working setup's mine: its item name, and as many mines as its
  // catalogue record's first integer; ready when there is at least one.
  void TakeMines();
  // Holds the mine trigger only while mines are ready and the rack holds one.
  void SetMineTrigger(bool on);
  // While the mine trigger is held: drops one mine behind the car, thrown
  // back and down, and lets go of the trigger (one mine a press). The last
  // one empties the rack.
  void DropMine();

  // ---- what the panel, the level and the scripts read ----
  int32_t GetIndex() const { return m_index; }
  const std::string& GetName() const { return m_name; }
  // The firing family of the last weapon shown (EWeaponKind).
  int32_t GetKind() const { return m_kind; }
  const CPWeaponRecord& GetRecord() const { return m_record; }
  // The current weapon's load cannot pay for a shot.
  bool IsEmpty() const { return m_empty; }
  bool IsTriggerHeld() const { return m_trigger; }
  // Null without a weapon shown.
  CPGameObject* GetModel() const { return m_model.Get(); }
  const std::array<CPSmartPtr<CPGameObject>, 4>& GetFlares() const { return m_flares; }
  // The flare that fired last, 0 to 3; selection sets 3.
  int32_t GetMuzzleIndex() const { return m_muzzleIndex; }
  const PVector3& GetAimPoint() const { return m_aimPoint; }
  // A slot's load, 1 = full; 0 for a slot out of range.
  float GetLoad(int32_t slot) const;
  // The current slot's load; 0 without a weapon.
  float GetCurrentLoad() const { return GetLoad(m_index); }
  // Seconds until the weapon may fire again; it fires below 0.
  float GetCooldown() const { return m_cooldown; }
  float GetFlameTickTimer() const { return m_flameTickTimer; }
  float GetBarrelAngle() const { return m_barrelAngle; }
  // What the flame thrower touched since the last update, each once, in the
  // order the flames touched it: the order it is damaged in, where each may
  // draw random numbers and launch shots. An object deleted meanwhile reads
  // as null.
  const std::vector<CPSmartPtr<CPGameObject>>& GetBurning() const {
    return m_burning;
  }
  bool IsMineTriggerHeld() const { return m_mineTrigger; }
  bool AreMinesReady() const { return m_mineReady; }
  bool AreMinesEmpty() const { return m_mineEmpty; }
  const std::string& GetMineItem() const { return m_mineItem; }
  int32_t GetMineCount() const { return m_mineCount; }
  float GetMineFactor() const { return m_mineFactor; }

 private:
  // Select's catalogue and flare steps.
  void TakeRecord(const CPWeaponRecord* record);
  void TakeFlares();
  void CheckLoad(const CPWeaponRecord* record);
  // Update's steps.
  void BurnTick();
  void SpinBarrels();
  PVector3 Aim(const PVector3& aim, CPGameObject* target, float* elevation);
  void Fire(const PVector3& toAim, float elevation);
  void LaunchShots(const PVector3& muzzle, const PVector3& direction, float elevation,
                   CPGameObject* flare);
  void EmitFlame(const PVector3& muzzle, const PVector3& direction);

  CPVehicle& m_carrier;
  int32_t m_index = 0;
  std::string m_name;
  // The current weapon's row; null for a name that fires nothing.
  const CPWeaponKind* m_weapon = nullptr;
  int32_t m_kind = 0;
  CPWeaponRecord m_record;
  bool m_empty = false;
  bool m_trigger = false;
  CPSmartPtr<CPGameObject> m_model;
  std::array<CPSmartPtr<CPGameObject>, 4> m_flares;
  int32_t m_muzzleIndex = 0;
  PVector3 m_aimPoint;
  std::array<float, kSlots> m_loads{1.0f, 1.0f, 1.0f};
  float m_cooldown = 0;
  float m_flameTickTimer = 0;
  float m_barrelAngle = 0;
  std::vector<CPSmartPtr<CPGameObject>> m_burning;
  bool m_mineTrigger = false;
  bool m_mineReady = false;
  bool m_mineEmpty = false;
  std::string m_mineItem;
  int32_t m_mineCount = 0;
  float m_mineFactor = 0;
};
