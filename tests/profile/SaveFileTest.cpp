// The save file's bytes: where each field lies, what a reader refuses, and
// every value the profile can write read back; which names are slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "SaveFixtures.h"
#include "profile/PSaveFile.h"

using namespace savefixture;

namespace {

// Copies four bytes in host order; memcpy avoids an unaligned read.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

}  // namespace

TEST(SaveFile, LaysOutTheProfileAtItsOffsets) {
  const CPSaveRecord record = Profile("Alex");
  const std::vector<uint8_t> bytes = savefile::Encode(record);
  // The fixed part is 148 bytes: two 4-byte name lengths, a 16-byte time, 4 bytes of races passed
  // and 15 medal entries of 8 bytes. The two 4-byte names add the rest.
  ASSERT_EQ(bytes.size(), 148u + 4 + 4);
  // Because both names are 4 bytes long, the car length sits at 8, the time at 16, races passed at
  // 32, and level i's time and medal at 36 + 8i and 40 + 8i.
  EXPECT_EQ(U32At(bytes, 0), 4u);
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "Alex");
  EXPECT_EQ(U32At(bytes, 8), 4u);
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "jeep");
  // Time of saving: year, month, day of week, day, hour, minute, second, ms.
  const uint16_t expected[] = {2026, 12, 0, 15, 4, 30, 12, 0};
  for (size_t i = 0; i < 8; ++i) {
    // Each time field is a little-endian uint16.
    EXPECT_EQ(bytes[16 + 2 * i] | bytes[17 + 2 * i] << 8, expected[i]) << i;
  }
  EXPECT_EQ(U32At(bytes, 32), 3u);
  float time;
  std::memcpy(&time, bytes.data() + 36, 4);
  EXPECT_EQ(time, 61.5f);
  EXPECT_EQ(U32At(bytes, 40), 0u);
  std::memcpy(&time, bytes.data() + 36 + 14 * 8, 4);
  EXPECT_EQ(time, 90.25f);
  EXPECT_EQ(U32At(bytes, 40 + 14 * 8), 2u);
  // Medal 4 means no medal, and level 1 in the fixture has none.
  EXPECT_EQ(U32At(bytes, 40 + 1 * 8), 4u);  // no medal
}

TEST(SaveFile, RefusesEveryDamagedOrCraftedFile) {
  const std::vector<uint8_t> good = savefile::Encode(Profile("Alex"));
  // A save whose profile (0) or car (1) name is `length` bytes.
  const auto Longer = [](int which, size_t length) {
    CPSaveRecord record = Profile("Alex");
    (which == 0 ? record.profileName : record.playerCarName).assign(length, 'n');
    return savefile::Encode(record);
  };
  // Overwrites one 4-byte field of the good file in place.
  const auto withU32 = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
  };
  const auto withFloat = [&](size_t offset, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return withU32(offset, bits);
  };
  std::vector<uint8_t> longer = good;
  // A single trailing byte must be enough to refuse the file.
  longer.push_back(0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // A name length of 3 against a 4-byte name shifts every later field, so the sizes no longer add
  // up. 0xffffffff stands for a negative length. Valid medals are 0 to 4, and times must be
  // finite.
  const Case cases[] = {
      {"one byte more", longer},
      {"profile length past the end", withU32(0, 0x7fffffff)},
      {"negative profile length", withU32(0, 0xffffffff)},
      {"profile length one short", withU32(0, 3)},
      {"car length past the end", withU32(8, 1000)},
      {"car length one short", withU32(8, 3)},
      {"profile name longer than a save holds", Longer(0, CPSaveRecord::kMaxNameBytes + 1)},
      {"car name longer than a save holds", Longer(1, CPSaveRecord::kMaxNameBytes + 1)},
      {"medal below zero", withU32(40, uint32_t(-1))},
      {"medal past none", withU32(40, 5)},
      {"medal far out", withU32(40 + 14 * 8, 0x40000000)},
      {"time not a number", withFloat(36, NAN)},
      {"time infinite", withFloat(36, INFINITY)},
      {"time minus infinity", withFloat(36 + 14 * 8, -INFINITY)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The record starts as "kept", so a refused file must leave it unchanged and report a problem.
    CPSaveRecord record = Profile("kept");
    std::string problem;
    EXPECT_FALSE(savefile::Decode(c.bytes.data(), c.bytes.size(), record, problem));
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(record.profileName, "kept");
  }
  // Every cut of a good file.
  for (size_t size = 0; size < good.size(); ++size) {
    CPSaveRecord record;
    std::string problem;
    EXPECT_FALSE(savefile::Decode(good.data(), size, record, problem)) << size;
  }
  // The edges that are good: empty names, medal 4.
  CPSaveRecord edge = Profile("");
  edge.playerCarName.clear();
  edge.medals[3] = {0, 4};
  const std::vector<uint8_t> bytes = savefile::Encode(edge);
  // With both names empty only the 148-byte fixed part is left, and medal 4 is the largest valid
  // value.
  EXPECT_EQ(bytes.size(), 148u);
  CPSaveRecord read;
  std::string problem;
  ASSERT_TRUE(savefile::Decode(bytes.data(), bytes.size(), read, problem)) << problem;
  // A name read back ends at its first NUL byte.
  CPSaveRecord nul = Profile(std::string("Al\0ex", 5));
  const std::vector<uint8_t> nulBytes = savefile::Encode(nul);
  ASSERT_TRUE(savefile::Decode(nulBytes.data(), nulBytes.size(), read, problem));
  EXPECT_EQ(read.profileName, "Al");
}

TEST(SaveFile, OnlyTheSixSlotNamesAreSlots) {
  struct Case {
    std::string name;
    int slot;
  };
  // Only save0.sav to save5.sav are slots, in any letter case. Extra characters, an embedded NUL,
  // path parts and other names return -1.
  const Case cases[] = {
      {"save0.sav", 0},
      {"save5.sav", 5},
      {"SAVE3.SAV", 3},
      {"save6.sav", -1},
      {"save-1.sav", -1},
      {"save00.sav", -1},
      {"save1.sav ", -1},
      {std::string("save1.sav\0", 10), -1},
      {"..\\save0.sav", -1},
      {"../../config.cfg", -1},
      {"..\\..\\config.cfg", -1},
      {"/etc/passwd", -1},
      {"save", -1},
      {"", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(savefile::SlotOfFileName(c.name), c.slot) << c.name;
  }
}

TEST(SaveFile, ReadsBackWhatTheProfileCanWrite) {
  // Every value the profile may hold, at its edges: races passed as any
  // number, medal times below zero and huge, names as long as a save holds
  // and in any bytes but NUL.
  struct Case {
    const char* what;
    CPSaveRecord record;
  };
  // Copies the Profile fixture and applies one change to it.
  const auto With = [](auto change) {
    CPSaveRecord record = Profile("Alex");
    change(record);
    return record;
  };
  const Case cases[] = {
      {"races passed 17", With([](CPSaveRecord& r) { r.racesPassed = 17; })},
      {"races passed -1", With([](CPSaveRecord& r) { r.racesPassed = -1; })},
      {"races passed at its largest", With([](CPSaveRecord& r) { r.racesPassed = INT32_MAX; })},
      {"races passed at its smallest", With([](CPSaveRecord& r) { r.racesPassed = INT32_MIN; })},
      {"a negative medal time", With([](CPSaveRecord& r) {
         r.medals[4] = {-12.5f, 1};
       })},
      {"a huge medal time", With([](CPSaveRecord& r) {
         r.medals[14] = {3e38f, 0};
       })},
      {"names as long as a save holds", With([](CPSaveRecord& r) {
         r.profileName.assign(CPSaveRecord::kMaxNameBytes, 'p');
         r.playerCarName.assign(CPSaveRecord::kMaxNameBytes, 'c');
       })},
      {"bytes of code page 1251",
       With([](CPSaveRecord& r) { r.profileName = "\xc8\xe2\xe0\xed"; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = savefile::Encode(c.record);
    // Even names at the limit, 148 + 255 + 255 bytes, must stay within the reader's size bound.
    EXPECT_LE(bytes.size(), savefile::kMaxFileBytes);
    CPSaveRecord read;
    std::string problem;
    ASSERT_TRUE(savefile::Decode(bytes.data(), bytes.size(), read, problem)) << problem;
    EXPECT_EQ(read.profileName, c.record.profileName);
    EXPECT_EQ(read.playerCarName, c.record.playerCarName);
    EXPECT_EQ(read.savedAt, c.record.savedAt);
    EXPECT_EQ(read.racesPassed, c.record.racesPassed);
    EXPECT_EQ(read.medals, c.record.medals);
  }
}
