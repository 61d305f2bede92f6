// The mission-information files of "Data\Levels" and the weighted lists they
// hold.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "engine/Helpers.h"
#include "engine/PFileReader.h"
#include "engine/PLog.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"
#include "platform/Random.h"
#include "world/PGameData.h"

const std::string& DrawWeightedName(const CPWeightedList& list, int32_t draw) {
  static const std::string kNone;
  for (const CPWeightedName& entry : list) {
    if (entry.lower <= draw && draw < entry.upper) {
      return entry.name;
    }
  }
  return kNone;
}

const std::string& DrawWeightedName(const CPWeightedList& list) {
  return DrawWeightedName(list, Rand() % 100);
}

namespace {

// Weights and the bonus chance are per cent of a draw of 0 to 99.
constexpr int32_t kMostPerCent = 100;

// The numbers of one line, each read whole with the checked parser; a value
// that does not read, or lies outside its bounds, is refused with a log line
// naming the file, the line and the field, and reads as 0. The rest of the
// line and of the file is kept.
class CMissionLine {
 public:
  CMissionLine(const std::string& source, int line) : m_source(source), m_line(line) {}

  float Float(const std::string& text, int field, const char* what) const {
    if (const std::optional<float> value = ReadFloat(text)) {
      return *value;
    }
    Refuse(field, what, text, "no finite number");
    return 0;
  }
  int32_t Int(const std::string& text, int field, const char* what) const {
    if (const std::optional<int32_t> value = ReadInt(text)) {
      return *value;
    }
    Refuse(field, what, text, "no whole number");
    return 0;
  }
  int32_t PerCent(const std::string& text, int field, const char* what) const {
    if (const std::optional<int32_t> value = ReadPerCent(text)) {
      return *value;
    }
    Refuse(field, what, text, kPerCentWanted);
    return 0;
  }

  // "name,weight;name,weight": bounds are the running sums of the weights,
  // which saturate, so no count of items can wrap them around.
  CPWeightedList WeightedList(const std::string& text, int field, const char* what) const {
    CPWeightedList list;
    std::vector<std::string> items;
    std::vector<std::string> parts;
    SplitFields(text, ";", false, items);
    int64_t sum = 0;
    for (const std::string& item : items) {
      SplitFields(item, ",", false, parts);
      CPWeightedName entry;
      entry.name = parts.empty() ? std::string() : parts[0];
      const std::string weightText = parts.size() > 1 ? parts[1] : std::string();
      const std::optional<int32_t> weight = ReadPerCent(weightText);
      if (!weight) {
        const std::string label =
            std::string(what) + ", the weight of \"" + MakeLogSafe(entry.name) + "\"";
        Refuse(field, label.c_str(), weightText, kPerCentWanted);
      }
      entry.lower = int32_t(sum);
      sum = std::min<int64_t>(sum + weight.value_or(0), INT32_MAX);
      entry.upper = int32_t(sum);
      list.push_back(std::move(entry));
    }
    return list;
  }

 private:
  void Refuse(int field, const char* what, const std::string& text, const char* wanted) const {
    CPLog::Instance().Write(0, "%s: line %d: field %d (%s) \"%s\" is %s; it reads as 0\n",
                            MakeLogSafe(m_source).c_str(), m_line, field, what,
                            MakeLogSafe(text).c_str(), wanted);
  }

  static std::optional<int32_t> ReadPerCent(const std::string& text) {
    const std::optional<int32_t> value = ReadInt(text);
    return value && *value >= 0 && *value <= kMostPerCent ? value : std::nullopt;
  }
  static constexpr const char* kPerCentWanted = "no whole number from 0 to 100";

  const std::string& m_source;
  int m_line;
};

}  // namespace

void CPGameData::LoadMissionInfo(const std::string& name, const CPNamedSources* levelSources) {
  m_checkpoints.clear();
  const std::string path = "Data\\Levels\\" + name;
  CPFileReader file(path, false);
  if (Failed(file.Load())) {
    CPLog::Instance().Write(0, "%s: mission information %s\n", MakeLogSafe(path).c_str(),
                            file.IsMissing() ? "not found" : "cannot be read");
    return;
  }
  ReadMissionInfo(file.GetData(), file.GetSize(), path, levelSources);
}

void CPGameData::ReadMissionInfo(const void* data, size_t size, const std::string& source,
                                 const CPNamedSources* levelSources) {
  CPLog& log = CPLog::Instance();
  m_checkpoints.clear();
  CPTextReader text(data, size, source);
  std::vector<std::string> fields;
  std::string line;
  bool inSources = false;
  while (text.ReadLine(line)) {
    if (line == "sources") {
      inSources = true;
      break;
    }
    SplitFields(line, " ", false, fields);
    if (fields.size() != 7) {
      log.Write(0, "%s: line %d: a checkpoint line has 7 fields, this one %zu\n",
                MakeLogSafe(source).c_str(), text.GetLineNumber(), fields.size());
      continue;
    }
    const CMissionLine read(source, text.GetLineNumber());
    CPMissionCheckpoint checkpoint;
    checkpoint.value1 = read.Float(fields[0], 1, "value 1");
    checkpoint.value2 = read.Int(fields[1], 2, "value 2");
    checkpoint.value3 = read.Int(fields[2], 3, "value 3");
    checkpoint.value4 = read.Int(fields[3], 4, "value 4");
    checkpoint.enemyTypes = read.WeightedList(fields[4], 5, "enemy types");
    checkpoint.bonusChance = read.PerCent(fields[5], 6, "bonus chance");
    checkpoint.bonusKinds = read.WeightedList(fields[6], 7, "bonus kinds");
    m_checkpoints.push_back(std::move(checkpoint));
  }

  m_enemySources.clear();
  if (!inSources) {
    return;
  }
  // Without a level there are no named sources: every source then sits at the
  // origin, like one whose name the level does not have.
  const CPNamedSources none;
  const CPNamedSources& named = levelSources ? *levelSources : none;
  while (text.ReadLine(line)) {
    SplitFields(line, " ", false, fields);
    if (fields.size() != 5) {
      log.Write(0, "%s: line %d: a source line has 5 fields, this one %zu\n",
                MakeLogSafe(source).c_str(), text.GetLineNumber(), fields.size());
      continue;
    }
    CPMissionSource entry;
    const auto found = named.find(fields[0]);
    if (found != named.end()) {
      entry.position = found->second;
    } else {
      log.Write(0, "%s: line %d: the level has no source \"%s\"; it is placed at the origin\n",
                MakeLogSafe(source).c_str(), text.GetLineNumber(), MakeLogSafe(fields[0]).c_str());
    }
    const CMissionLine read(source, text.GetLineNumber());
    entry.side = fields[2] != "0";
    entry.number = read.Float(fields[3], 4, "number");
    entry.enemyTypes = read.WeightedList(fields[4], 5, "enemy types");
    m_enemySources[fields[1]].push_back(std::move(entry));
  }
}
