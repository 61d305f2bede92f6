/*
 * Turns a CPSaveRecord into the bytes of a slot file and back, and maps slot numbers to and from
 * file names. Encode appends through the Put helpers: the two names as a 32-bit length and their
 * bytes, the eight 16-bit time fields, races passed, then each medal's float bits and value, all
 * little-endian. Decode reads the same layout through ByteCursor, which checks no bounds itself,
 * so Decode proves every length against the size before the cursor moves over it. For slots 0 to
 * kSlotCount - 1, SlotOfFileName and FileNameOfSlot undo each other.
 */
#include "profile/PSaveFile.h"

#include <cmath>
#include <cstring>

namespace savefile {

namespace {

// Least significant byte first, so 0x01020304 appends 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(uint8_t(value >> shift));
  }
}

void PutU16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

// No limit here; Decode refuses names over kMaxNameBytes, so a longer one would not read back.
void PutString(std::vector<uint8_t>& out, const std::string& text) {
  PutU32(out, uint32_t(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// Every read assumes its bytes are there; Left() is the only guard, and the caller must consult it
// first.
class ByteCursor {
 public:
  ByteCursor(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  size_t Left() const { return m_size - m_position; }
  uint32_t U32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      value |= uint32_t(m_data[m_position++]) << (8 * i);
    }
    return value;
  }
  uint16_t U16() {
    const uint16_t value = uint16_t(m_data[m_position] | m_data[m_position + 1] << 8);
    m_position += 2;
    return value;
  }
  float Float() {
    const uint32_t bits = U32();
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
  }
  // Moves past all length bytes but keeps only those before the first NUL: "ab\0c" with length 4
  // gives "ab".
  std::string String(size_t length) {
    const char* text = reinterpret_cast<const char*>(m_data + m_position);
    m_position += length;
    return std::string(text, strnlen(text, length));
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_position = 0;
};

}  // namespace

std::vector<uint8_t> Encode(const CPSaveRecord& record) {
  std::vector<uint8_t> out;
  // kFixedBytes plus both names is the exact size written, so one allocation suffices.
  out.reserve(kFixedBytes + record.profileName.size() + record.playerCarName.size());
  PutString(out, record.profileName);
  PutString(out, record.playerCarName);
  const LocalTimeFields& t = record.savedAt;
  for (uint16_t field :
       {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds}) {
    PutU16(out, field);
  }
  PutU32(out, uint32_t(record.racesPassed));
  for (const CPMedalResult& medal : record.medals) {
    uint32_t bits;
    std::memcpy(&bits, &medal.time, sizeof(bits));
    PutU32(out, bits);
    PutU32(out, uint32_t(medal.medal));
  }
  return out;
}

bool Decode(const uint8_t* data, size_t size, CPSaveRecord& record, std::string& problem) {
  // The lengths are checked against the file before a byte of a string is
  // read, and the whole must come out to the file's size exactly: a torn or
  // crafted file is refused rather than half read.
  if (size < kFixedBytes) {
    problem = "it is " + std::to_string(size) + " bytes, shorter than any save";
    return false;
  }
  // Because size is at least kFixedBytes, the subtractions from Left() below cannot wrap.
  ByteCursor cursor(data, size);
  CPSaveRecord read;
  const uint32_t profileLength = cursor.U32();
  // The profile name may use what is left beyond the fixed parts still to come. Example: a
  // 160-byte file gives Left() 156 here, and with kFixedBytes 148 the name may be at most 12
  // bytes.
  if (profileLength > cursor.Left() - (kFixedBytes - 4)) {
    problem = "the profile name's length runs past the end";
    return false;
  }
  if (profileLength > CPSaveRecord::kMaxNameBytes) {
    problem = "the profile name is longer than a save holds";
    return false;
  }
  read.profileName = cursor.String(profileLength);
  const uint32_t carLength = cursor.U32();
  // An exact match ties the total to the file's size. Continuing the example with a 5-byte profile
  // name, Left() is 147, so the car name must be 7 bytes: 148 + 5 + 7 = 160.
  if (carLength != cursor.Left() - (kFixedBytes - 8)) {
    problem = "the lengths do not add up to the file's size";
    return false;
  }
  if (carLength > CPSaveRecord::kMaxNameBytes) {
    problem = "the car name is longer than a save holds";
    return false;
  }
  read.playerCarName = cursor.String(carLength);
  LocalTimeFields& t = read.savedAt;
  for (uint16_t* field :
       {&t.year, &t.month, &t.dayOfWeek, &t.day, &t.hour, &t.minute, &t.second, &t.milliseconds}) {
    *field = cursor.U16();
  }
  read.racesPassed = int32_t(cursor.U32());
  for (size_t i = 0; i < read.medals.size(); ++i) {
    CPMedalResult& medal = read.medals[i];
    medal.time = cursor.Float();
    medal.medal = int32_t(cursor.U32());
    // The value is read unsigned and cast, so 0xFFFFFFFF shows as -1 and is refused.
    if (medal.medal < 0 || medal.medal > CPSaveRecord::kNoMedal) {
      problem = "level " + std::to_string(i) + " has medal " + std::to_string(medal.medal);
      return false;
    }
    // isfinite refuses NaN and both infinities.
    if (!std::isfinite(medal.time)) {
      problem = "level " + std::to_string(i) + " has a time that is no number";
      return false;
    }
  }
  // Only a fully checked record replaces the caller's.
  record = std::move(read);
  return true;
}

int SlotOfFileName(const std::string& fileName) {
  // "save", one digit 0 to 5, ".sav", ignoring ASCII case.
  if (fileName.size() != 9) {
    return -1;
  }
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  static constexpr char kPattern[] = "save#.sav";
  // Index 4, the '#' of the pattern, is left to the digit test; only A to Z are folded, so
  // "SAVE3.SAV" gives 3.
  for (size_t i = 0; i < 9; ++i) {
    if (i != 4 && lower(fileName[i]) != kPattern[i]) {
      return -1;
    }
  }
  const char digit = fileName[4];
  // The digit must be below '0' + kSlotCount, so "save6.sav" gives -1.
  return digit >= '0' && digit < '0' + kSlotCount ? digit - '0' : -1;
}

// No range check: any int is spelled out, so 12 gives "save12.sav", which SlotOfFileName refuses.
std::string FileNameOfSlot(int slot) {
  return "save" + std::to_string(slot) + ".sav";
}

// Slot 3 gives DATA\Saves\save3.sav.
std::string PathOfSlot(int slot) {
  return std::string(kFolder) + "\\" + FileNameOfSlot(slot);
}

}  // namespace savefile
