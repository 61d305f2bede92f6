/*
 * Holds the game data that outlives a level: the text table, the player's car setups, money and
 * difficulty coefficients. It also prices setups against the catalogues and picks presets. Each
 * Load method reads its file and hands the bytes to a Read method, so the same parsing works on
 * memory. A player setup moves from the parser into the edited setup (SetCarSetup), then into the
 * working setup (CommitCarSetup).
 */
#include "world/PGameData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Helpers.h"
#include "engine/PConfig.h"
#include "engine/PLog.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"
#include "engine/files/PFileReader.h"
#include "engine/script/PScriptManager.h"

// Points at the newest instance; the destructor clears it only while it still points at that
// instance, so destroying an older one leaves a newer one reachable.
CPGameData* CPGameData::s_instance = nullptr;

CPGameData::CPGameData() {
  s_instance = this;
}

CPGameData::~CPGameData() {
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

void CPGameData::LoadStrings() {
  // The kills are reset even when the file is missing.
  kills = 0;
  CPFileReader file("Data\\strings.txt", false);
  if (Failed(file.Load())) {
    return;
  }
  CPTextReader text(file.GetData(), file.GetSize(), "Data\\strings.txt");
  std::string line;
  while (text.ReadLine(line)) {
    CPTokenizer tokens(line, "~", true);
    std::string key, value;
    tokens.Next(key);
    tokens.Next(value);
    m_strings[key] = value;
  }
}

const std::string& CPGameData::GetString(const std::string& key) {
  // operator[] inserts unknown keys, which is why this is not const; the returned reference stays
  // valid until the entry is erased.
  return m_strings[key];
}

const CPCarSetup* CPGameData::FindCarSetupPreset(const std::string& name) const {
  // m_presetNames runs beside m_presets, so index i names m_presets[i]; the first match wins.
  for (size_t i = 0; i < m_presetNames.size(); ++i) {
    if (m_presetNames[i] == name) {
      return &m_presets[i];
    }
  }
  return nullptr;
}

namespace {

template <class Record>
float PriceOf(const CPCatalogue<Record>& catalogue, const std::string& name) {
  // An empty name is a "none" slot and costs nothing without a lookup.
  if (name.empty()) {
    return 0;
  }
  const Record* record = catalogue.Find(name);
  return record ? float(record->price) : 0.0f;
}

}  // namespace

float CPGameData::GetSettingPrice(const CPCarSetup& setup) const {
  float price = 0;
  for (const std::string* weapon : {&setup.weapon1, &setup.weapon2, &setup.weapon3}) {
    price += PriceOf(m_weapons, *weapon);
  }
  price += PriceOf(m_equipment, setup.equipment1);
  price += PriceOf(m_equipment, setup.equipment2);
  price += PriceOf(m_armor, setup.armor);
  price += PriceOf(m_bumpers, setup.bumper);
  price += PriceOf(m_engines, setup.engine);
  price += PriceOf(m_mines, setup.mine);
  // The unit price is multiplied by the count: a super weapon at 200 with 3 charges adds 600.
  price += PriceOf(m_superWeapons, setup.superWeapon) * float(setup.superWeaponCount);
  return price;
}

void CPGameData::LoadPlayer() {
  CPFileReader file("DATA\\player.dat", false);
  if (Failed(file.Load())) {
    ReadPlayer(nullptr, 0);
    return;
  }
  ReadPlayer(file.GetData(), file.GetSize());
}

void CPGameData::ReadPlayer(const void* data, size_t size) {
  CPCarSetup setup;
  std::string* const names[] = {&setup.weapon1, &setup.weapon2, &setup.weapon3, &setup.mine,
                                &setup.armor,   &setup.bumper,  &setup.engine,  &setup.superWeapon};
  CPTextReader text(data, size, "Data\\player.dat");
  std::string line;
  int index = 0;
  while (index < 11 && text.ReadLine(line)) {
    if (index == 8) {
      setup.superWeaponCount = ParseInt(line);
    } else {
      std::string& field = index < 8    ? *names[index]
                           : index == 9 ? setup.equipment1
                                        : setup.equipment2;
      field = line == "none" ? std::string() : line;
    }
    ++index;
  }
  // The shop lists and prices go by these names: say which ones the
  // catalogues do not know.
  const std::pair<const std::string*, bool> checks[] = {
      {&setup.weapon1, FindWeapon(setup.weapon1) != nullptr},
      {&setup.weapon2, FindWeapon(setup.weapon2) != nullptr},
      {&setup.weapon3, FindWeapon(setup.weapon3) != nullptr},
      {&setup.mine, FindMine(setup.mine) != nullptr},
      {&setup.armor, FindArmor(setup.armor) != nullptr},
      {&setup.bumper, FindBumper(setup.bumper) != nullptr},
      {&setup.engine, FindEngine(setup.engine) != nullptr},
      {&setup.superWeapon, FindSuperWeapon(setup.superWeapon) != nullptr},
      {&setup.equipment1, FindEquipment(setup.equipment1) != nullptr},
      {&setup.equipment2, FindEquipment(setup.equipment2) != nullptr}};
  for (const auto& [name, known] : checks) {
    // Empty slots are "none" and are not reported. Unknown names are only logged and stay in the
    // setup.
    if (!name->empty() && !known) {
      CPLog::Instance().Write(0, "player.dat: \"%s\" is in no catalogue\n",
                              MakeLogSafe(*name).c_str());
    }
  }
  // The order matters: the commit copies the edited setup, so it must follow SetCarSetup.
  SetCarSetup(setup);
  CommitCarSetup();
}

void CPGameData::SetCarSetup(const CPCarSetup& setup) {
  // This guard lets a caller pass m_editedSetup itself.
  if (&setup != &m_editedSetup) {
    m_editedSetup = setup;
  }
}

void CPGameData::CommitCarSetup() {
  m_workingSetup = m_editedSetup;
}

bool CPGameData::AutoSetting() {
  // The list may hold fewer presets than the mission asks for, and a script
  // may set any mission: walk only presets that exist.
  const int64_t wanted = int64_t(currentMission) * 3 - 1;
  // Presets are three per mission, so mission 2 wants index 5, its third preset. With only 4
  // presets the walk starts at 3. Mission 0 or an empty list gives a negative value and a refusal.
  // 64-bit arithmetic keeps any mission number from overflowing.
  const int64_t first = std::min<int64_t>(wanted, int64_t(m_presets.size()) - 1);
  if (first < 0) {
    CPLog::Instance().Write(0, "AutoSetting: mission %d has no car-setup presets\n",
                            currentMission);
    return false;
  }
  // The edited setup counts as if sold back. With money 100 and an edited setup worth 400, the
  // budget is 500; a preset at 450 leaves 50.
  const float budget = m_money + GetSettingPrice(m_editedSetup);
  for (int64_t n = first; n >= 0; --n) {
    const CPCarSetup& preset = m_presets[size_t(n)];
    const float price = GetSettingPrice(preset);
    if (price <= budget) {
      SetCarSetup(preset);
      SetMoney(budget - price);
      return true;
    }
  }
  return false;
}

bool CPGameData::SetMoney(float amount) {
  // The negated comparison also catches NaN, which fails every comparison.
  if (!(amount >= 0) || !std::isfinite(amount)) {
    CPLog::Instance().Write(0, "Money of %.2f refused: the money stays at %.2f\n", double(amount),
                            double(m_money));
    return false;
  }
  m_money = amount;
  char text[64];
  std::snprintf(text, sizeof(text), "%.2f", double(amount));
  // The money is stored even when no script manager exists to hear of it.
  if (CPScriptManager* scripts = GetScriptManager()) {
    scripts->SendCommandToScript("gamemenu", "change_money", text);
  }
  return true;
}

void CPGameData::LoadDifficulty() {
  if (g_Settings.cam_speed != 0 && allUnlocked) {
    m_coefficient1 = m_coefficient2 = m_coefficient3 = m_coefficient4 = 1.0f;
    return;
  }
  CPFileReader file("DATA\\coeff.dat", false);
  if (Failed(file.Load())) {
    return;
  }
  ReadDifficulty(file.GetData(), file.GetSize());
}

void CPGameData::ReadDifficulty(const void* data, size_t size) {
  float* const coefficients[] = {&m_coefficient1, &m_coefficient2, &m_coefficient3,
                                 &m_coefficient4};
  CPTextReader text(data, size, "Data\\coeff.dat");
  std::string line;
  // The file's lines go in order to coefficient 1, the damage factor, the bonus-chance factor and
  // the level-time factor. If the file is short, the coefficients not reached keep their old
  // values.
  for (float* coefficient : coefficients) {
    if (!text.ReadLine(line)) {
      break;
    }
    // ParseFloat reads as atof does, except that it never gives infinity or
    // NaN: a factor of either would spread through every later sum.
    *coefficient = ParseFloat(line);
  }
}

void CPGameData::Clear() {
  roundRecord = CPRoundRecord{};
  carPositions.clear();
  // The panel is replaced by a fresh 20-bucket table, the size it starts with, rather than
  // cleared.
  playersPanel = std::unordered_map<std::string, std::array<float, 5>>(20);
  bonusList.clear();
}
