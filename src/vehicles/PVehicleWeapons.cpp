// The vehicle's weapons: choosing the current weapon and showing it.
#include "vehicles/PVehicleWeapons.h"

#include "Sound/NAudio.h"
#include "engine/Helpers.h"
#include "engine/PLog.h"
#include "vehicles/PVehicle.h"
#include "world/PGameData.h"

CPVehicleWeapons::CPVehicleWeapons(CPVehicle& carrier) : m_carrier(carrier) {}

// Reads the working car setup on every call, so a changed setup shows at the next Select or Step.
// It returns "" when there is no game data or for a slot outside 0 to 2, such as -1.
std::string CPVehicleWeapons::SlotWeaponName(int32_t slot) {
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

float CPVehicleWeapons::GetLoad(int32_t slot) const {
  return slot >= 0 && slot < kSlots ? m_loads[size_t(slot)] : 0.0f;
}

void CPVehicleWeapons::Select(int32_t slot) {
  // For a slot outside 0 to 2, only the model, flares and empty flag are cleared. The name,
  // record, kind and weapon row keep the last shown weapon's values.
  m_index = slot;
  if (m_carrier.wrecked) {
    return;
  }
  if (m_model) {
    m_model->SetVisible(false);
  }
  m_model = nullptr;
  // Drops all four flare pointers so none of the old weapon's flares outlive the switch.
  m_flares = {};
  m_empty = false;
  if (m_index >= 0 && m_index < kSlots) {
    m_name = SlotWeaponName(m_index);
    m_model = m_carrier.FindChild(m_name);
    if (m_model) {
      m_model->SetVisible(true);
    }
    const CPGameData* data = GetGameData();
    const CPWeaponRecord* record = data ? data->FindWeapon(m_name) : nullptr;
    // TakeRecord must run before CheckLoad, because ShotCost reads the copied m_record.
    TakeRecord(record);
    TakeFlares();
    CheckLoad(record);
  }
  // Re-aims at the stored aim point with no target. If the trigger is still held and the cooldown
  // has run out, this can fire at once.
  Update(m_aimPoint, nullptr);
}

void CPVehicleWeapons::TakeRecord(const CPWeaponRecord* record) {
  m_record = record ? *record : CPWeaponRecord();
  // The row is found by name, apart from the catalogue record; without a row the kind is
  // WEAPON_NONE.
  m_weapon = FindWeaponKind(m_name);
  m_kind = m_weapon ? m_weapon->family : WEAPON_NONE;
}

void CPVehicleWeapons::TakeFlares() {
  const std::string flare = "flare_" + m_name;
  const char* suffixes[] = {"", "_01", "_02", "_03"};
  for (size_t i = 0; i < m_flares.size(); ++i) {
    m_flares[i] = m_carrier.FindChild(flare + suffixes[i]);
    if (m_flares[i]) {
      m_flares[i]->SetVisible(false);
    }
  }
  // The first Fire advances (3 + 1) % 4 = 0, so it fires from the plain "flare_<name>".
  m_muzzleIndex = 3;
}

// The flag belongs to this weapon: it is empty when its load cannot pay for
// one shot (or its record cannot fire at all).
void CPVehicleWeapons::CheckLoad(const CPWeaponRecord* record) {
  const std::optional<float> cost = ShotCost();
  // Select calls this only for a slot in range. It returns early without a model (the flag stays
  // false) or when a cost exists and the load covers it. Example: 1 pellet and a full load of 50
  // give a cost of 0.02, so a load of 0.01 sets the flag.
  if (!m_model || (cost && !(m_loads[size_t(m_index)] < *cost))) {
    return;
  }
  // Only a missing record or a record with no cost is logged; a plain low load sets the flag
  // silently.
  m_empty = true;
  if (!record) {
    CPLog::Instance().Write(0,
                            "The weapon \"%s\" is not in the weapon catalogue: it fires "
                            "nothing\n",
                            m_name.c_str());
  } else if (!cost) {
    CPLog::Instance().Write(0,
                            "The weapon \"%s\" has a full load of %d and %s shots per second "
                            "in the weapon catalogue: it fires nothing\n",
                            m_name.c_str(), m_record.fullLoad,
                            FloatToString(m_record.shotsPerSecond).c_str());
  }
}

void CPVehicleWeapons::Step(int32_t step) {
  const int32_t before = m_index;
  bool any = false;
  for (int32_t slot = 0; slot < kSlots; ++slot) {
    // At least one named slot is what lets the do-while below end.
    any = any || !SlotWeaponName(slot).empty();
  }
  int32_t index = -1;
  if (any) {
    // From no weapon the first step lands on the first slot that way.
    index = m_index >= 0 && m_index < kSlots ? m_index : (step > 0 ? -1 : kSlots);
    do {
      // Adding kSlots keeps the sum non-negative when stepping back. Example: (0 - 1 + 3) % 3 = 2.
      index = (index + step + kSlots) % kSlots;
    } while (SlotWeaponName(index).empty());
  }
  if (CNAudio* audio = GetAudio()) {
    // "undo_weapon" plays whenever the step lands where it began: one named slot only, or none
    // while already at -1.
    audio->PlaySoundByName(index == before ? "undo_weapon" : "change_weapon", false);
  }
  Select(index);
}

void CPVehicleWeapons::SetModel(const std::string& name) {
  // Visibility is left as it is; neither the old nor the new model is hidden or shown.
  m_model = m_carrier.FindChild(name);
}
