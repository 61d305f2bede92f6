// The mission-information files of "Data\Levels" and the weighted lists they
// hold.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/Helpers.h"
#include "engine/PLog.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"
#include "engine/files/PFileReader.h"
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

// A whole number text of any length: an optional sign and digits.
bool IsWholeNumberText(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    text.remove_prefix(1);
  }
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The numbers of one line, each read whole with the checked parser; a value
// that does not read is refused with a log line naming the file, the line
// and the field, and reads as 0. A whole number outside the per-cent range
// counts as its nearer end, with a log line as well. The rest of the line
// and of the file is kept.
class CMissionLine {
 public:
  CMissionLine(const std::string& source, int line) : m_source(source), m_line(line) {}

  float Float(const std::string& text, int field, const char* what) const {
    if (const std::optional<float> value = ReadFloat(text)) {
      return *value;
    }
    Note(field, what, text, "is no finite number", 0);
    return 0;
  }
  int32_t Int(const std::string& text, int field, const char* what) const {
    if (const std::optional<int32_t> value = ReadInt(text)) {
      return *value;
    }
    Note(field, what, text, "is no whole number", 0);
    return 0;
  }
  int32_t PerCent(const std::string& text, int field, const char* what) const {
    const std::optional<int32_t> read = ReadInt(text);
    if (!read && !IsWholeNumberText(text)) {
      Note(field, what, text, "is no whole number", 0);
      return 0;
    }
    // Past 32 bits only the sign tells the nearer end.
    const int32_t whole = read.value_or(text.front() == '-' ? INT32_MIN : INT32_MAX);
    const int32_t value = std::clamp(whole, 0, kMostPerCent);
    if (value != whole) {
      Note(field, what, text, "lies outside 0 to 100", value);
    }
    return value;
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
      const std::string label =
          std::string(what) + ", the weight of \"" + MakeLogSafe(entry.name) + "\"";
      const int32_t weight = PerCent(weightText, field, label.c_str());
      entry.lower = int32_t(sum);
      sum = std::min<int64_t>(sum + weight, INT32_MAX);
      entry.upper = int32_t(sum);
      list.push_back(std::move(entry));
    }
    return list;
  }

 private:
  void Note(int field, const char* what, const std::string& text, const char* problem,
            int32_t readsAs) const {
    CPLog::Instance().Write(0, "%s: line %d: field %d (%s) \"%s\" %s; it reads as %d\n",
                            MakeLogSafe(m_source).c_str(), m_line, field, what,
                            MakeLogSafe(text).c_str(), problem, readsAs);
  }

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
