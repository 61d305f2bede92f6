// The six best-result tables and "Data\scores.dat".
#include <algorithm>
#include <array>

#include "engine/PLog.h"
#include "engine/files/PFileReader.h"
#include "engine/files/PFileWriter.h"
#include "profile/PProfile.h"

namespace {

// One path for SaveScores and LoadScores, so the two always meet on the same file.
const char kScoresPath[] = "Data\\scores.dat";

}  // namespace

// Writes the tables in order, each record as its 0-based table number, its name, then minutes,
// seconds and hundredths; true only when the final Save does not fail.
bool CPProfile::SaveScores() const {
  CPFileWriter file(kScoresPath, true);
  for (int t = 0; t < kScoreTableCount; ++t) {
    // Records go out in the order each table holds them; nothing is sorted here.
    for (const CPScoreRecord& record : m_scores[size_t(t)]) {
      file.WriteInt(t);
      file.WriteString(record.name);
      file.WriteInt(record.minutes);
      file.WriteInt(record.seconds);
      file.WriteInt(record.hundredths);
    }
  }
  return !Failed(file.Save());
}

// Reads the file whole and leaves all checking to ReadScores; when Load fails it returns false and
// the tables stay as they are.
bool CPProfile::LoadScores() {
  CPFileReader file(kScoresPath, true);
  if (Failed(file.Load())) {
    return false;
  }
  return ReadScores(file.GetData(), file.GetSize(), kScoresPath);
}

bool CPProfile::ReadScores(const void* data, size_t size, const std::string& source) {
  // The file holds no count: it is exactly what SaveScores writes, six tables
  // of seven records in table order. Anything else keeps the tables as they
  // are.
  std::array<ScoreTable, kScoreTableCount> tables;
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t position = 0;
  // Reads a 32-bit little-endian value; since position never passes size, the test size - position
  // cannot wrap. The bytes 07 00 00 00 give 7.
  const auto readInt = [&](int32_t& value) {
    if (size - position < 4) {
      return false;
    }
    const uint32_t u = uint32_t(bytes[position]) | uint32_t(bytes[position + 1]) << 8 |
                       uint32_t(bytes[position + 2]) << 16 | uint32_t(bytes[position + 3]) << 24;
    value = int32_t(u);
    position += 4;
    return true;
  };
  // The first problem found stops both loops and names the reason for the log.
  const char* problem = nullptr;
  for (int t = 0; t < kScoreTableCount && !problem; ++t) {
    for (size_t i = 0; i < kScoreTableSize && !problem; ++i) {
      int32_t table = 0;
      int32_t length = 0;
      CPScoreRecord record;
      if (!readInt(table) || !readInt(length)) {
        problem = "it ends early";
      } else if (table != t) {
        problem = "a record is in the wrong table";
      } else if (length < 0 || size_t(length) > kMaxScoreNameBytes ||
                 size - position < size_t(length)) {
        // The sign is tested before the cast to size_t, so a negative length cannot pass as a huge
        // one, and the length is compared with what remains rather than added to position.
        problem = "a name length is out of range";
      } else {
        record.name.assign(reinterpret_cast<const char*>(bytes + position), size_t(length));
        position += size_t(length);
        if (!readInt(record.minutes) || !readInt(record.seconds) || !readInt(record.hundredths)) {
          problem = "it ends early";
        }
      }
      // The record is kept even after a problem; tables is then thrown away whole, so nothing
      // partial reaches m_scores.
      tables[size_t(t)].push_back(std::move(record));
    }
  }
  // Bytes left after the last expected record also refuse the file.
  if (!problem && position != size) {
    problem = "it holds more than six tables of seven records";
  }
  if (problem) {
    CPLog::Instance().Write(0, "%s: best results not read: %s\n", source.c_str(), problem);
    return false;
  }
  // The only write to m_scores, reached only after every record checked out.
  m_scores = std::move(tables);
  return true;
}

// Takes a 1-based table number and cuts the name to kMaxScoreNameBytes, the same limit ReadScores
// accepts; true when the record enters the table.
bool CPProfile::CheckRecord(int table, const CPScoreRecord& record) {
  // Scripts pass the number unchecked (a missing one reads as 0).
  if (table < 1 || table > kScoreTableCount) {
    CPLog::Instance().Write(0, "CheckRecord: there is no best-result table %d\n", table);
    return false;
  }
  ScoreTable& scores = m_scores[size_t(table - 1)];
  CPScoreRecord entry = record;
  if (entry.name.size() > kMaxScoreNameBytes) {
    entry.name.resize(kMaxScoreNameBytes);
  }
  // Until a table is full, records are appended in arrival order, unsorted.
  if (scores.size() < kScoreTableSize) {
    scores.push_back(std::move(entry));
    return true;
  }
  // Once full, the table is sorted best first and stays sorted, even when this call returns false.
  std::stable_sort(scores.begin(), scores.end(), IsBetterScore);
  // The new record goes just before the first old record it beats; false when it beats none, which
  // leaves the table full and unchanged in content.
  const auto worse = std::find_if(scores.begin(), scores.end(), [&entry](const CPScoreRecord& old) {
    return IsBetterScore(entry, old);
  });
  if (worse == scores.end()) {
    return false;
  }
  scores.insert(worse, std::move(entry));
  // Inserting made one too many; cutting back drops the last, worst record.
  scores.resize(kScoreTableSize);
  return true;
}
