// The mission-information files of "Data\Levels" and the weighted lists they
// hold.
#include <algorithm>
#include <cstdint>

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

// "name,weight;name,weight": bounds are the running sums of the weights. The
// sums saturate, so no weight can wrap them around.
CPWeightedList ParseWeightedList(const std::string& text) {
  CPWeightedList list;
  std::vector<std::string> items;
  std::vector<std::string> parts;
  SplitFields(text, ";", false, items);
  int64_t sum = 0;
  for (const std::string& item : items) {
    SplitFields(item, ",", false, parts);
    CPWeightedName entry;
    entry.name = parts.empty() ? std::string() : parts[0];
    const int64_t weight = parts.size() > 1 ? ParseInt(parts[1]) : 0;
    entry.lower = int32_t(sum);
    sum = std::clamp<int64_t>(sum + weight, INT32_MIN, INT32_MAX);
    entry.upper = int32_t(sum);
    list.push_back(std::move(entry));
  }
  return list;
}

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
    CPMissionCheckpoint checkpoint;
    checkpoint.value1 = ParseFloat(fields[0]);
    checkpoint.value2 = ParseInt(fields[1]);
    checkpoint.value3 = ParseInt(fields[2]);
    checkpoint.value4 = ParseInt(fields[3]);
    checkpoint.enemyTypes = ParseWeightedList(fields[4]);
    checkpoint.bonusChance = ParseInt(fields[5]);
    checkpoint.bonusKinds = ParseWeightedList(fields[6]);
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
    entry.side = fields[2] != "0";
    entry.number = ParseFloat(fields[3]);
    entry.enemyTypes = ParseWeightedList(fields[4]);
    m_enemySources[fields[1]].push_back(std::move(entry));
  }
}
