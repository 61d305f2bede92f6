/*
 * Reads the binary level file through a bounds-checked little-endian cursor, in the order
 * ParseLevelFile calls the readers: header and lights, object records, one unused int32, cable
 * groups. Each reader reports failure through Fail, which stores the reason and returns false, so
 * the first fault ends the parse. The remaining functions work on record names: LevelShortName
 * strips the trailing number, ClassifyLevelRecord picks a kind from the short name, and the
 * per-kind parsers pull fields out of the name.
 */
#include "world/PLevelFile.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/Helpers.h"
#include "engine/PTokenizer.h"

namespace {

// Reads forward over a byte range; every read checks Left() first and leaves the position
// unchanged when it fails.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  size_t Left() const { return m_size - m_position; }
  bool Skip(size_t bytes) {
    if (bytes > Left()) {
      return false;
    }
    m_position += bytes;
    return true;
  }
  bool Int(int32_t& value) {
    if (Left() < 4) {
      return false;
    }
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
      // Bytes are assembled by shifting, so the value is little-endian whatever the host's byte
      // order.
      bits |= uint32_t(m_data[m_position + size_t(i)]) << (8 * i);
    }
    m_position += 4;
    value = int32_t(bits);
    return true;
  }
  bool Float(float& value) {
    int32_t bits;
    if (!Int(bits)) {
      return false;
    }
    // The float is the bit pattern of the int, copied rather than converted.
    std::memcpy(&value, &bits, 4);
    return true;
  }
  // A length-prefixed string; the text is cut at an embedded zero byte.
  bool String(std::string& text) {
    int32_t length;
    // The length is checked against the bytes left before anything is copied, so a huge or
    // negative length fails without allocating.
    if (!Int(length) || length < 0 || size_t(length) > Left()) {
      return false;
    }
    const char* start = reinterpret_cast<const char*>(m_data + m_position);
    text.assign(start, strnlen(start, size_t(length)));
    // The cursor moves past the whole declared length, even when strnlen stopped at an embedded
    // zero.
    m_position += size_t(length);
    return true;
  }
  // A count whose items take at least `minimum` bytes each.
  bool Count(int32_t& count, size_t minimum) {
    // Dividing Left() instead of multiplying count avoids overflow; with 100 bytes left and a
    // minimum of 44, at most 2 items pass.
    return Int(count) && count >= 0 && size_t(count) <= Left() / minimum;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_position = 0;
};

bool Fail(std::string& error, const std::string& what) {
  error = what;
  return false;
}

// Empty when the record's values are finite and within the world's range,
// else what is wrong with them.
std::string RecordFault(const CPLevelRecord& record) {
  if (!IsWithin(record.position, kMaxDataCoordinate)) {
    return "position";
  }
  if (!IsWithin(record.rotation, kMaxDataScale)) {
    return "rotation";
  }
  if (!IsWithin(record.scale, kMaxDataScale)) {
    return "scale";
  }
  return {};
}

// Name length plus ten floats.
constexpr size_t kMinRecordBytes = 4 + 40;
constexpr size_t kFirstLightBytes = 52;
constexpr size_t kLightBytes = 28;

// The header and the light records, whose count alone is kept.
bool ReadHeader(Cursor& in, CPLevelFileData& out, std::string& error) {
  // The four unused floats.
  if (!in.Skip(16)) {
    return Fail(error, "the header is truncated");
  }
  if (!in.Int(out.lightCount) || out.lightCount < 0) {
    return Fail(error, "the light count is missing or negative");
  }
  // The division is checked before the multiplication, so a huge count cannot overflow the skip;
  // three lights need 52 + 2 * 28 = 108 bytes.
  if (out.lightCount >= 1 &&
      (!in.Skip(kFirstLightBytes) || size_t(out.lightCount - 1) > in.Left() / kLightBytes ||
       !in.Skip(size_t(out.lightCount - 1) * kLightBytes))) {
    return Fail(error, "the light records do not fit the file");
  }
  return true;
}

// Object record `index`: its name and ten floats, each finite and in range.
bool ReadRecord(Cursor& in, int32_t index, CPLevelRecord& record, std::string& error) {
  float v[10];
  if (!in.String(record.name)) {
    return Fail(error, "an object name does not fit the file");
  }
  for (float& f : v) {
    if (!in.Float(f)) {
      return Fail(error, "an object record is truncated");
    }
  }
  record.position = PVector3(v[0], v[1], v[2]);
  record.rotation = PQuaternion(v[3], v[4], v[5], v[6]);
  record.scale = PVector3(v[7], v[8], v[9]);
  const std::string fault = RecordFault(record);
  if (!fault.empty()) {
    return Fail(error, "object " + std::to_string(index) + " (\"" + record.name + "\") has a " +
                           fault + " that is not a number or lies out of range");
  }
  return true;
}

// Each record needs at least kMinRecordBytes, which bounds the count before anything is read.
bool ReadRecords(Cursor& in, CPLevelFileData& out, std::string& error) {
  int32_t count;
  if (!in.Count(count, kMinRecordBytes)) {
    return Fail(error, "the object count does not fit the file");
  }
  // Every record is checked; those past the bound are not kept, so a file
  // of props costs no model loads past it.
  out.records.reserve(std::min(size_t(count), kMaxLevelRecords));
  // Records past the bound are still parsed, so the cursor reaches the cable groups at the right
  // offset.
  for (int32_t i = 0; i < count; ++i) {
    CPLevelRecord record;
    if (!ReadRecord(in, i, record, error)) {
      return false;
    }
    if (out.records.size() < kMaxLevelRecords) {
      out.records.push_back(std::move(record));
    } else {
      ++out.droppedRecords;
    }
  }
  return true;
}

bool ReadCableGroups(Cursor& in, CPLevelFileData& out, std::string& error) {
  int32_t groups;
  // Each group holds at least its own 4-byte name count.
  if (!in.Count(groups, 4)) {
    return Fail(error, "the cable group count does not fit the file");
  }
  // Every group and name is checked; those past the bound are not kept, so
  // millions of empty names cost no memory.
  size_t kept = 0;
  for (int32_t g = 0; g < groups; ++g) {
    int32_t names;
    // Each name is at least its 4-byte length prefix.
    if (!in.Count(names, 4)) {
      return Fail(error, "a cable group's name count does not fit the file");
    }
    std::vector<std::string>* group = nullptr;
    // kept counts groups and names together. Once it reaches the bound, later groups are not
    // created and each of their names is counted as dropped. A group created just under the bound
    // keeps names only until kept reaches it.
    if (kept < kMaxCableNames) {
      group = &out.cableGroups.emplace_back();
      ++kept;
    } else {
      ++out.droppedCableEntries;
    }
    // The string is reused for each name; String assigns it afresh every time.
    std::string name;
    for (int32_t n = 0; n < names; ++n) {
      if (!in.String(name)) {
        return Fail(error, "a cable name does not fit the file");
      }
      if (group && kept < kMaxCableNames) {
        group->push_back(std::move(name));
        ++kept;
      } else {
        ++out.droppedCableEntries;
      }
    }
  }
  return true;
}

}  // namespace

bool ParseLevelFile(const uint8_t* data, size_t size, CPLevelFileData& out, std::string& error) {
  // out is reset first, so after a failure it holds only what was read before the fault.
  out = CPLevelFileData();
  Cursor in(data, size);
  if (!ReadHeader(in, out, error) || !ReadRecords(in, out, error)) {
    return false;
  }
  int32_t unused;
  if (!in.Int(unused)) {
    return Fail(error, "the file ends before the cable groups");
  }
  return ReadCableGroups(in, out, error);
}

std::string LevelShortName(const std::string& name) {
  size_t end = name.size();
  // Digits are stripped from the end only: "enemy_audi_tt12" gives "enemy_audi_tt", "path0_3"
  // gives "path0_", and a name made only of digits gives an empty string.
  while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') {
    --end;
  }
  return name.substr(0, end);
}

CPLevelRecordKind ClassifyLevelRecord(const std::string& shortName) {
  // rfind with position 0 only matches at the start, so it tests for a prefix. The tests run in
  // order, so "player" must match exactly while any name starting "enemy" is an enemy.
  const auto starts = [&](const char* prefix) { return shortName.rfind(prefix, 0) == 0; };
  if (shortName == "player") {
    return CPLevelRecordKind::Player;
  }
  if (starts("enemy")) {
    return CPLevelRecordKind::Enemy;
  }
  if (starts("bonu")) {
    return CPLevelRecordKind::Bonus;
  }
  if (starts("zla")) {
    return CPLevelRecordKind::DustZone;
  }
  if (starts("fin")) {
    return CPLevelRecordKind::Finish;
  }
  if (starts("chk")) {
    return CPLevelRecordKind::Checkpoint;
  }
  if (starts("src")) {
    return CPLevelRecordKind::Source;
  }
  int32_t pathIndex = 0;
  if (ParsePathName(shortName, pathIndex)) {
    return CPLevelRecordKind::Path;
  }
  return CPLevelRecordKind::Prop;
}

bool ParseOpponentName(const std::string& shortName, std::string& key) {
  const std::string prefix = "enemy_";
  // The key must be non-empty: "enemy_" alone fails, while "enemy_2_" gives "2_".
  if (shortName.rfind(prefix, 0) != 0 || shortName.size() == prefix.size()) {
    return false;
  }
  key = shortName.substr(prefix.size());
  return true;
}

bool ParsePathName(const std::string& shortName, int32_t& index) {
  // The name must be exactly six characters: "path", a digit from 0 to 2, and "_". So "path3_" and
  // "path10_" both fail.
  if (shortName.size() != 6 || shortName.rfind("path", 0) != 0 || shortName[4] < '0' ||
      shortName[4] > '2' || shortName[5] != '_') {
    return false;
  }
  index = shortName[4] - '0';
  return true;
}

float LevelBandWidth(const std::string& fullName) {
  CPTokenizer tokenizer(fullName, ",", true);
  std::string item;
  // The first item is the prefix ("fin"), and the second is the width; with no second item the
  // width is 0.
  if (!tokenizer.Next(item) || !tokenizer.Next(item)) {
    return 0;
  }
  const std::optional<float> width = ReadFloat(item);
  return width && IsWithin(*width, kMaxDataCoordinate) ? *width : 0.0f;
}

bool ParseCheckpointName(const std::string& shortName, std::string& digits, int32_t& number,
                         std::string& model) {
  // The scan starts after the three prefix characters: "chk3_arch" stops at 4, giving digits "3"
  // and model "arch"; "chk_arch" stops at 3, giving no digits and number 0.
  size_t end = 3;
  while (end < shortName.size() && shortName[end] >= '0' && shortName[end] <= '9') {
    ++end;
  }
  // Digits (at most nine), one separator and at least one character of
  // model name.
  if (shortName.size() < 3 || end - 3 > 9 || end + 1 >= shortName.size()) {
    return false;
  }
  digits = shortName.substr(3, end - 3);
  number = digits.empty() ? 0 : ReadInt(digits).value_or(0);
  model = shortName.substr(end + 1);
  return true;
}

bool ParseSourceName(const std::string& shortName, std::string& name) {
  // The prefix is not checked here: the first four characters are taken as prefix and separator,
  // so "src_a" gives "a".
  if (shortName.size() <= 4) {
    return false;
  }
  name = shortName.substr(4);
  return true;
}
