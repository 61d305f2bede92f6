// The reader of "Data\catalogue.txt": the seven shop catalogues and the
// car-setup presets (format in docs/catalogue.md).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "engine/PLog.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"
#include "engine/files/PFileReader.h"
#include "world/PGameData.h"

namespace {

constexpr size_t kMaxNameBytes = 64;

bool IsNameText(const std::string& text) {
  if (text.empty() || text.size() > kMaxNameBytes) {
    return false;
  }
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) > ' ' && c != '"'; });
}

// Hands out the fields of one line in order; any field that does not parse
// marks the whole line bad.
class FieldCursor {
 public:
  explicit FieldCursor(const std::vector<std::string>& fields) : m_fields(fields) {}

  // An item name or text key: 1 to 64 bytes, no blanks or quotes.
  std::string Name() {
    const std::string& field = Next();
    if (!IsNameText(field)) {
      Fail("a name of 1 to 64 characters without blanks");
    }
    return field;
  }
  // A slot of a setup: an item name, or "none" (given as "").
  std::string Slot() {
    const std::string name = Name();
    return name == "none" ? std::string() : name;
  }
  int32_t Int(int32_t low, int32_t high) {
    const std::string& field = Next();
    int32_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || value < low || value > high) {
      Fail(low == INT32_MIN && high == INT32_MAX
               ? std::string("an integer")
               : "an integer from " + std::to_string(low) + " to " + std::to_string(high));
      return 0;
    }
    return value;
  }
  int32_t Int() { return Int(INT32_MIN, INT32_MAX); }
  float Float() {
    const std::string& field = Next();
    float value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value)) {
      Fail("a finite number");
      return 0;
    }
    return value;
  }

  bool IsGood() const { return m_problem.empty(); }
  const std::string& GetProblem() const { return m_problem; }
  size_t GetFieldIndex() const { return m_failedField; }

 private:
  const std::string& Next() {
    static const std::string kNone;
    return m_next < m_fields.size() ? m_fields[m_next++] : kNone;
  }
  void Fail(const std::string& problem) {
    if (m_problem.empty()) {
      m_problem = problem;
      m_failedField = m_next;
    }
  }

  const std::vector<std::string>& m_fields;
  size_t m_next = 0;
  std::string m_problem;
  size_t m_failedField = 0;
};

// Each pellet is a shot of its own: a shotgun fires six to a dozen.
constexpr int32_t kMaxPelletsPerShot = 100;

constexpr int32_t kLowestLevel = 1;
constexpr int32_t kHighestLevel = CPGameData::kMissionCount;

// The fields between a record's price and its second text key, one reader
// per record kind.
void ReadBody(FieldCursor& f, CPWeaponRecord& r) {
  r.pelletsPerShot = f.Int(0, kMaxPelletsPerShot);
  r.float1 = f.Float();
  r.int1 = f.Int();
  r.damagePerProjectile = f.Float();
  r.float2 = f.Float();
  r.fullLoad = f.Int();
  r.shotsPerSecond = f.Float();
  r.float3 = f.Float();
}

void ReadBody(FieldCursor& f, CPMineRecord& r) {
  r.int1 = f.Int();
  r.float1 = f.Float();
  r.float2 = f.Float();
  r.int2 = f.Int();
  r.float3 = f.Float();
  r.float4 = f.Float();
  r.float5 = f.Float();
}

// A super weapon has nothing between its price and its second text key.
void ReadBody(FieldCursor&, CPSuperWeaponRecord&) {}

void ReadBody(FieldCursor& f, CPPartRecord& r) {
  r.value = f.Float();
}

void ReadBody(FieldCursor& f, CPEngineRecord& r) {
  for (float& value : r.values) {
    value = f.Float();
  }
}

// A preset line: mission, preset name, then the setup in its field order.
struct PresetLine {
  int32_t mission = 0;
  std::string name;
  CPCarSetup setup;
  int lineNumber = 0;
};

PresetLine ReadPreset(FieldCursor& f) {
  PresetLine p;
  p.mission = f.Int(kLowestLevel, kHighestLevel);
  p.name = f.Name();
  CPCarSetup& s = p.setup;
  for (std::string* slot : {&s.weapon1, &s.weapon2, &s.weapon3, &s.equipment1, &s.equipment2,
                            &s.bumper, &s.engine, &s.armor, &s.superWeapon}) {
    *slot = f.Slot();
  }
  s.superWeaponCount = f.Int(0, 99);
  s.mine = f.Slot();
  return p;
}

// Adds the item of a line when every field parsed: its name, then its record,
// which every kind opens with a text key and a price and closes with a second
// text key and the level it is sold from.
template <class Record>
bool AddItem(CPCatalogue<Record>& catalogue, FieldCursor& f) {
  const std::string name = f.Name();
  Record record;
  record.textKey = f.Name();
  record.price = f.Int(0, INT32_MAX);
  ReadBody(f, record);
  record.secondTextKey = f.Name();
  record.levelRequirement = f.Int(kLowestLevel, kHighestLevel);
  if (!f.IsGood()) {
    return false;
  }
  catalogue.Add(name, record);
  return true;
}

// Fields of each section's lines, the item name included.
struct SectionShape {
  const char* name;
  size_t fieldCount;
};
constexpr SectionShape kSections[] = {
    {"weapons", 13},  {"mines", 12}, {"superweapons", 5}, {"bumpers", 6},
    {"equipment", 6}, {"armor", 6},  {"engines", 10},     {"setups", 13},
};

const SectionShape* FindSection(const std::string& name) {
  for (const SectionShape& shape : kSections) {
    if (name == shape.name) {
      return &shape;
    }
  }
  return nullptr;
}

// One line of a section: a preset is kept for later, an item goes to
// addItem(kind, cursor). False, with a log line, when the line is skipped.
// `fields` is the caller's buffer, reused from line to line.
template <class AddItemFn>
bool ReadSectionLine(const CPTextReader& text, const std::string& line, const SectionShape& section,
                     const std::string& source, AddItemFn& addItem,
                     std::vector<PresetLine>& presets, std::vector<std::string>& fields) {
  SplitFields(line, ";", false, fields);
  if (fields.size() != section.fieldCount) {
    CPLog::Instance().Write(0, "%s: line %d: [%s] lines have %zu fields, this one %zu\n",
                            source.c_str(), text.GetLineNumber(), section.name, section.fieldCount,
                            fields.size());
    return false;
  }
  FieldCursor cursor(fields);
  const std::string_view kind = section.name;
  bool added = false;
  if (kind == "setups") {
    PresetLine preset = ReadPreset(cursor);
    preset.lineNumber = text.GetLineNumber();
    added = cursor.IsGood();
    if (added) {
      presets.push_back(std::move(preset));
    }
  } else {
    added = addItem(kind, cursor);
  }
  if (!added) {
    CPLog::Instance().Write(0, "%s: line %d: field %zu is not %s\n", source.c_str(),
                            text.GetLineNumber(), cursor.GetFieldIndex(),
                            cursor.GetProblem().c_str());
  }
  return added;
}

// Every line of the text, section by section. False when any line was
// skipped (each with a log line); the lines of an unknown section are
// skipped with it.
template <class AddItemFn>
bool ReadSections(CPTextReader& text, const std::string& source, AddItemFn addItem,
                  std::vector<PresetLine>& presets) {
  CPLog& log = CPLog::Instance();
  bool good = true;
  const SectionShape* section = nullptr;
  bool sectionKnown = true;
  std::vector<std::string> fields;
  std::string line;
  while (text.ReadLine(line)) {
    if (!text.IsPlainLine()) {
      section = FindSection(line);
      sectionKnown = section != nullptr;
      if (!sectionKnown) {
        log.Write(0, "%s: line %d: unknown section [%s], its lines are skipped\n", source.c_str(),
                  text.GetLineNumber(), MakeLogSafe(line).c_str());
        good = false;
      }
      continue;
    }
    if (!section) {
      if (sectionKnown) {
        log.Write(0, "%s: line %d: item outside a section\n", source.c_str(), text.GetLineNumber());
        good = false;
      }
      continue;
    }
    if (!ReadSectionLine(text, line, *section, source, addItem, presets, fields)) {
      good = false;
    }
  }
  return good;
}

}  // namespace

bool CPGameData::LoadCatalogues() {
  CPFileReader file("Data\\catalogue.txt", false);
  if (Failed(file.Load())) {
    CPLog::Instance().Write(0, "Data\\catalogue.txt %s: the shop is empty\n",
                            file.IsMissing() ? "not found" : "cannot be read");
    ReadCatalogues(nullptr, 0, "Data\\catalogue.txt");
    return false;
  }
  return ReadCatalogues(file.GetData(), file.GetSize(), "Data\\catalogue.txt");
}

bool CPGameData::ReadCatalogues(const void* data, size_t size, const std::string& source) {
  ClearCatalogues();
  CPTextReader text(data, size, source);
  if (text.IsUtf16()) {
    CPLog::Instance().Write(0, "%s not read: the shop is empty\n", source.c_str());
    return false;
  }
  const auto addItem = [this](std::string_view kind, FieldCursor& cursor) {
    if (kind == "weapons") {
      return AddItem(m_weapons, cursor);
    }
    if (kind == "mines") {
      return AddItem(m_mines, cursor);
    }
    if (kind == "superweapons") {
      return AddItem(m_superWeapons, cursor);
    }
    if (kind == "engines") {
      return AddItem(m_engines, cursor);
    }
    return AddItem(kind == "bumpers"     ? m_bumpers
                   : kind == "equipment" ? m_equipment
                                         : m_armor,
                   cursor);
  };
  std::vector<PresetLine> presets;
  bool good = ReadSections(text, source, addItem, presets);
  // Presets are checked after every catalogue is read, in mission order.
  std::stable_sort(presets.begin(), presets.end(),
                   [](const PresetLine& a, const PresetLine& b) { return a.mission < b.mission; });
  for (const PresetLine& preset : presets) {
    if (!AddPreset(preset.setup, preset.name, preset.lineNumber, source)) {
      good = false;
    }
  }
  return good;
}

void CPGameData::ClearCatalogues() {
  m_weapons.Clear();
  m_mines.Clear();
  m_superWeapons.Clear();
  m_bumpers.Clear();
  m_equipment.Clear();
  m_armor.Clear();
  m_engines.Clear();
  m_presets.clear();
  m_presetNames.clear();
}

bool CPGameData::AddPreset(const CPCarSetup& s, const std::string& name, int lineNumber,
                           const std::string& source) {
  // A preset may name only items the catalogues hold: a car copies the
  // records of what it carries.
  const std::pair<const std::string*, bool> slots[] = {
      {&s.weapon1, FindWeapon(s.weapon1) != nullptr},
      {&s.weapon2, FindWeapon(s.weapon2) != nullptr},
      {&s.weapon3, FindWeapon(s.weapon3) != nullptr},
      {&s.equipment1, FindEquipment(s.equipment1) != nullptr},
      {&s.equipment2, FindEquipment(s.equipment2) != nullptr},
      {&s.bumper, FindBumper(s.bumper) != nullptr},
      {&s.engine, FindEngine(s.engine) != nullptr},
      {&s.armor, FindArmor(s.armor) != nullptr},
      {&s.superWeapon, FindSuperWeapon(s.superWeapon) != nullptr},
      {&s.mine, FindMine(s.mine) != nullptr}};
  const auto unknown = std::find_if(std::begin(slots), std::end(slots), [](const auto& slot) {
    return !slot.first->empty() && !slot.second;
  });
  if (unknown != std::end(slots)) {
    CPLog::Instance().Write(0, "%s: line %d: setup \"%s\" names \"%s\", which no catalogue holds\n",
                            source.c_str(), lineNumber, name.c_str(), unknown->first->c_str());
    return false;
  }
  if (FindCarSetupPreset(name)) {
    CPLog::Instance().Write(0, "%s: line %d: a second setup named \"%s\"\n", source.c_str(),
                            lineNumber, name.c_str());
    return false;
  }
  m_presets.push_back(s);
  m_presetNames.push_back(name);
  return true;
}
