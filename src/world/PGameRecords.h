// The plain records the game data keeps: car setups, the shop catalogues'
// item records, round times and the mission information. All are values,
// copied whole; names are catalogue names ("" is an empty slot) and text keys
// are keys of the text table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Math3D.h"

// What a car carries: the setup the shop edits and the one a level uses.
struct CPCarSetup {
  std::string weapon1;
  std::string weapon2;
  std::string weapon3;
  std::string equipment1;
  std::string equipment2;
  std::string bumper;
  std::string engine;
  std::string armor;
  std::string superWeapon;
  int32_t superWeaponCount = 0;
  std::string mine;

  bool operator==(const CPCarSetup&) const = default;
};

// Catalogue records. Every record starts with its text key and ends with a
// second text key and the lowest mission (1 to 15) that offers it; the first
// number is the price. Numbers without a name are kept and shown in the shop
// only.
struct CPWeaponRecord {
  std::string textKey;
  int32_t price = 0;
  int32_t pelletsPerShot = 0;
  float float1 = 0;
  int32_t int1 = 0;
  float damagePerProjectile = 0;
  float float2 = 0;
  int32_t fullLoad = 0;  // full load in pellets
  float shotsPerSecond = 0;
  float float3 = 0;
  std::string secondTextKey;
  int32_t levelRequirement = 0;
};

struct CPMineRecord {
  std::string textKey;
  int32_t price = 0;
  int32_t int1 = 0;
  float float1 = 0;
  float float2 = 0;
  int32_t int2 = 0;
  float float3 = 0;
  float float4 = 0;
  float float5 = 0;
  std::string secondTextKey;
  int32_t levelRequirement = 0;
};

struct CPSuperWeaponRecord {
  std::string textKey;
  int32_t price = 0;
  std::string secondTextKey;
  int32_t levelRequirement = 0;
};

// Bumpers, equipment and armor.
struct CPPartRecord {
  std::string textKey;
  int32_t price = 0;
  float value = 0;
  std::string secondTextKey;
  int32_t levelRequirement = 0;
};

struct CPEngineRecord {
  std::string textKey;
  int32_t price = 0;
  std::array<float, 5> values{};
  std::string secondTextKey;
  int32_t levelRequirement = 0;
};

// One shop catalogue: records looked up by name, and the same entries in file
// order for the shop lists. A name added again replaces its record in place.
template <class Record>
class CPCatalogue {
 public:
  using Entry = std::pair<std::string, Record>;

  // The record of `name`, or null when the catalogue has none.
  const Record* Find(const std::string& name) const {
    const auto found = m_index.find(name);
    return found == m_index.end() ? nullptr : &m_entries[found->second].second;
  }
  const std::vector<Entry>& GetEntries() const { return m_entries; }
  size_t GetCount() const { return m_entries.size(); }

  void Add(const std::string& name, const Record& record) {
    const auto [found, added] = m_index.emplace(name, m_entries.size());
    if (added) {
      m_entries.emplace_back(name, record);
    } else {
      m_entries[found->second].second = record;
    }
  }
  void Clear() {
    m_index.clear();
    m_entries.clear();
  }

 private:
  std::unordered_map<std::string, size_t> m_index{100};
  std::vector<Entry> m_entries;
};

// Round counter and round times of the running race.
struct CPRoundRecord {
  static constexpr size_t kRoundCount = 20;
  int32_t currentRound = 1;
  std::array<float, kRoundCount> roundTimes{};
  int32_t panelIndex = -1;
};

// One name of a weighted list: it is drawn for draws in [lower, upper).
struct CPWeightedName {
  std::string name;
  int32_t lower = 0;
  int32_t upper = 0;

  bool operator==(const CPWeightedName&) const = default;
};
using CPWeightedList = std::vector<CPWeightedName>;

// The name whose range holds `draw` (normally Rand() % 100), or "" when none
// does.
const std::string& DrawWeightedName(const CPWeightedList& list, int32_t draw);
// The same with a draw of Rand() % 100.
const std::string& DrawWeightedName(const CPWeightedList& list);

// A mission-information line before "sources".
struct CPMissionCheckpoint {
  float value1 = 0;
  int32_t value2 = 0;
  int32_t value3 = 0;
  int32_t value4 = 0;
  CPWeightedList enemyTypes;
  int32_t bonusChance = 0;  // per cent
  CPWeightedList bonusKinds;
};

// A mission-information line after "sources": an enemy source at one of the
// level's named source points.
struct CPMissionSource {
  PVector3 position;
  bool side = false;
  float number = 0;
  CPWeightedList enemyTypes;
};

// The level's named source points (the level file's "src" records), by name.
using CPNamedSources = std::unordered_map<std::string, PVector3>;
