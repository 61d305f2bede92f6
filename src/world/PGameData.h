// The game data: everything the game keeps between levels and screens but the
// profile (profile/PProfile.h). The text table ("Data\strings.txt"), the shop
// catalogues and car-setup presets ("Data\catalogue.txt", see
// docs/catalogue.md), the edited and the working car setup ("DATA\player.dat"),
// the money, the difficulty coefficients ("DATA\coeff.dat"), the current
// mission's information (a file in "Data\Levels"), and the per-game counters
// that scripts and the level read and write directly.
//
// One instance, made by the application and reached through GetGameData (null
// while none exists). Readers never fail loudly: a missing file keeps what was
// there, a malformed line is logged and skipped. Main thread only.
#pragma once

#include <array>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/PSmartPtr.h"
#include "world/PGameObject.h"
#include "world/PGameRecords.h"

class CPGameData {
 public:
  static constexpr int kMissionCount = 15;

  struct BonusEntry {
    CPSmartPtr<CPGameObject> object;
    int32_t value = 0;
  };

  CPGameData();
  virtual ~CPGameData();
  CPGameData(const CPGameData&) = delete;
  CPGameData& operator=(const CPGameData&) = delete;

  static CPGameData* Instance() { return s_instance; }

  // Text table.
  // Resets the kills, then reads "Data\strings.txt": one
  // "key~text" entry per line (double quotes honoured), a later key replacing
  // an earlier one. A missing file leaves the table empty.
  void LoadStrings();
  // The text of a key; an unknown key is added with an empty text and gives "".
  const std::string& GetString(const std::string& key);
  size_t GetStringCount() const { return m_strings.size(); }

  // Catalogues and presets.
  // Reads "Data\catalogue.txt" into the seven catalogues and the presets,
  // replacing what they held. False when the file is missing, unreadable or
  // refused as UTF-16 text (the shop is then empty, with a log line), or any
  // line was malformed (each such line is logged and skipped).
  bool LoadCatalogues();
  // The same from bytes in memory; `source` names them in log lines.
  bool ReadCatalogues(const void* data, size_t size, const std::string& source);

  const CPCatalogue<CPWeaponRecord>& GetWeapons() const { return m_weapons; }
  const CPCatalogue<CPMineRecord>& GetMines() const { return m_mines; }
  const CPCatalogue<CPSuperWeaponRecord>& GetSuperWeapons() const { return m_superWeapons; }
  const CPCatalogue<CPPartRecord>& GetBumpers() const { return m_bumpers; }
  const CPCatalogue<CPPartRecord>& GetEquipment() const { return m_equipment; }
  const CPCatalogue<CPPartRecord>& GetArmor() const { return m_armor; }
  const CPCatalogue<CPEngineRecord>& GetEngines() const { return m_engines; }
  // Records by name; null when the catalogue has no such name.
  const CPWeaponRecord* FindWeapon(const std::string& name) const { return m_weapons.Find(name); }
  const CPMineRecord* FindMine(const std::string& name) const { return m_mines.Find(name); }
  const CPSuperWeaponRecord* FindSuperWeapon(const std::string& name) const {
    return m_superWeapons.Find(name);
  }
  const CPPartRecord* FindBumper(const std::string& name) const { return m_bumpers.Find(name); }
  const CPPartRecord* FindEquipment(const std::string& name) const {
    return m_equipment.Find(name);
  }
  const CPPartRecord* FindArmor(const std::string& name) const { return m_armor.Find(name); }
  const CPEngineRecord* FindEngine(const std::string& name) const { return m_engines.Find(name); }

  // The car-setup presets: three per mission, in mission order.
  const std::vector<CPCarSetup>& GetCarSetupPresets() const { return m_presets; }
  // A preset by the name the catalogue file gives it; null when there is none.
  const CPCarSetup* FindCarSetupPreset(const std::string& name) const;

  // The value of a setup: the prices of its named items, the super weapon's
  // times its count. A name missing from its catalogue counts 0.
  float GetSettingPrice(const CPCarSetup& setup) const;

  // Car setups.
  // Reads "DATA\player.dat" into a fresh setup, makes it the edited setup and
  // commits it. A missing file installs an empty setup.
  void LoadPlayer();
  // The same from bytes in memory.
  void ReadPlayer(const void* data, size_t size);
  // The setup the shop edits.
  const CPCarSetup& GetEditedCarSetup() const { return m_editedSetup; }
  // The setup the car uses in a level (vehicle weapons, panel, smart bomb).
  const CPCarSetup& GetWorkingCarSetup() const { return m_workingSetup; }
  void SetCarSetup(const CPCarSetup& setup);
  // The working setup becomes a copy of the edited one.
  void CommitCarSetup();
  // The super-weapon charges of the working setup (pick-ups and the smart
  // bomb change them in a level).
  void SetWorkingSuperWeaponCount(int32_t count) { m_workingSetup.superWeaponCount = count; }

  // The first affordable preset, from the current mission's highest down to
  // the first preset, fitted into the edited setup: the money pays the
  // difference to the edited setup's value. False, changing nothing, when no
  // preset is affordable or the mission has none.
  bool AutoSetting();

  // Money.
  // Stores the money and sends "change_money" with it ("%.2f") to "gamemenu".
  // An amount below zero or not finite is refused with a log line: false, the
  // money stays as it was.
  bool SetMoney(float amount);
  float GetMoney() const { return m_money; }

  // Difficulty.
  // Sets the four coefficients from "DATA\coeff.dat", or all to 1 when the
  // difficulty ("cam_speed") is not 0 and everything is unlocked. A missing
  // file keeps the old values; text that is no number reads as 0.
  void LoadDifficulty();
  // The same from bytes in memory.
  void ReadDifficulty(const void* data, size_t size);
  float GetCoefficient1() const { return m_coefficient1; }
  float GetDamageFactor() const { return m_coefficient2; }
  float GetBonusChanceFactor() const { return m_coefficient3; }
  float GetLevelTimeFactor() const { return m_coefficient4; }

  // Mission information.
  // Reads "Data\Levels\<name>": checkpoint lines, then after "sources" the
  // enemy sources, placed at the level's named sources (`levelSources`; null
  // when no level exists: every source then sits at the origin, as does one
  // whose name the level lacks). A missing file leaves no checkpoints and the
  // sources as they were.
  void LoadMissionInfo(const std::string& name, const CPNamedSources* levelSources);
  // The same from bytes in memory.
  void ReadMissionInfo(const void* data, size_t size, const std::string& source,
                       const CPNamedSources* levelSources);
  const std::vector<CPMissionCheckpoint>& GetCheckpoints() const { return m_checkpoints; }
  const std::unordered_map<std::string, std::vector<CPMissionSource>>& GetEnemySources() const {
    return m_enemySources;
  }

  // Resets the per-game state: round record, car positions, players panel and
  // bonus list.
  void Clear();

  // Per-game state, read and written directly by the script
  // functions, the level, the vehicle and the in-game panel.
  int32_t transportCount = 0;
  std::list<BonusEntry> bonusList;
  int32_t currentMission = 1;  // 1 to 15
  int32_t kills = 0;
  bool allUnlocked = false;
  CPRoundRecord roundRecord;
  std::unordered_map<std::string, std::array<float, 2>> carPositions{100};
  std::unordered_map<std::string, std::array<float, 5>> playersPanel{20};
  int32_t numRounds = 1;
  int32_t playerType = 0;  // flag word of the player's vehicle: 9 or 10
  float roundTime = 0;
  float levelTime = 0;  // seconds of the running race
  int32_t maxAbilityCount = 0;
  int32_t mana = 0;
  bool levelStarted = false;

 private:
  static CPGameData* s_instance;

  // Empties the seven catalogues and the presets.
  void ClearCatalogues();
  // Adds a preset that names only items the catalogues hold and a name not
  // taken yet; false, with a log line naming `source` and the line, when not.
  bool AddPreset(const CPCarSetup& setup, const std::string& name, int lineNumber,
                 const std::string& source);

  CPCatalogue<CPWeaponRecord> m_weapons;
  CPCatalogue<CPMineRecord> m_mines;
  CPCatalogue<CPSuperWeaponRecord> m_superWeapons;
  CPCatalogue<CPPartRecord> m_bumpers;
  CPCatalogue<CPPartRecord> m_equipment;
  CPCatalogue<CPPartRecord> m_armor;
  CPCatalogue<CPEngineRecord> m_engines;
  CPCarSetup m_editedSetup;
  CPCarSetup m_workingSetup;
  float m_money = 0;
  std::vector<CPMissionCheckpoint> m_checkpoints;
  std::unordered_map<std::string, std::vector<CPMissionSource>> m_enemySources{100};
  std::unordered_map<std::string, std::string> m_strings{100};
  std::vector<CPCarSetup> m_presets;
  std::vector<std::string> m_presetNames;  // beside m_presets
  float m_coefficient1 = 1;
  float m_coefficient3 = 1;  // bonus-chance factor
  float m_coefficient2 = 1;  // damage factor
  float m_coefficient4 = 1;  // level-time factor
};

inline CPGameData* GetGameData() {
  return CPGameData::Instance();
}
