// The six save slots: the file's bytes, a profile's round trip through a real
// file, the slot choice, what a damaged or crafted file does to a load, which
// names scripts may reach, and a save killed half-way.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "profile/PProfile.h"
#include "profile/PSaveFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "world/PGameData.h"

namespace {

LocalTimeFields At(uint16_t day, uint16_t hour, uint16_t minute, uint16_t second) {
  LocalTimeFields t;
  t.year = 2026;
  t.month = 12;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

CPSaveRecord Profile(const std::string& name) {
  CPSaveRecord record;
  record.profileName = name;
  record.playerCarName = "jeep";
  record.savedAt = At(15, 4, 30, 12);
  record.racesPassed = 3;
  record.medals[0] = {61.5f, 0};
  record.medals[14] = {90.25f, 2};
  return record;
}

std::string SlotFile(int slot) {
  return "data/Saves/save" + std::to_string(slot) + ".sav";
}

void WriteSlot(int slot, const CPSaveRecord& record) {
  TempDir::WriteFile(SlotFile(slot), savefile::Encode(record));
}

std::string SavedName(int slot) {
  const std::string bytes = TempDir::ReadFile(SlotFile(slot));
  CPSaveRecord record;
  std::string problem;
  if (!savefile::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), record,
                        problem)) {
    return "<" + problem + ">";
  }
  return record.profileName;
}

// A game folder: the saves folder is made by the first save.
class GameFolder : public TempDir {
 public:
  GameFolder() { std::filesystem::create_directory("data"); }
};

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

}  // namespace

TEST(SaveFile, LaysOutTheProfileAtItsOffsets) {
  const CPSaveRecord record = Profile("Alex");
  const std::vector<uint8_t> bytes = savefile::Encode(record);
  ASSERT_EQ(bytes.size(), 148u + 4 + 4);
  EXPECT_EQ(U32At(bytes, 0), 4u);
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "Alex");
  EXPECT_EQ(U32At(bytes, 8), 4u);
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "jeep");
  // Time of saving: year, month, day of week, day, hour, minute, second, ms.
  const uint16_t expected[] = {2026, 12, 0, 15, 4, 30, 12, 0};
  for (size_t i = 0; i < 8; ++i) {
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
  EXPECT_EQ(U32At(bytes, 40 + 1 * 8), 4u);  // no medal
}

TEST(SaveFile, RefusesEveryDamagedOrCraftedFile) {
  const std::vector<uint8_t> good = savefile::Encode(Profile("Alex"));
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
  longer.push_back(0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"one byte more", longer},
      {"profile length past the end", withU32(0, 0x7fffffff)},
      {"negative profile length", withU32(0, 0xffffffff)},
      {"profile length one short", withU32(0, 3)},
      {"car length past the end", withU32(8, 1000)},
      {"car length one short", withU32(8, 3)},
      {"races passed below zero", withU32(32, uint32_t(-1))},
      {"races passed beyond the last race", withU32(32, 17)},
      {"medal below zero", withU32(40, uint32_t(-1))},
      {"medal past none", withU32(40, 5)},
      {"medal far out", withU32(40 + 14 * 8, 0x40000000)},
      {"time not a number", withFloat(36, NAN)},
      {"time infinite", withFloat(36, INFINITY)},
      {"time below zero", withFloat(36, -1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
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
  // The edges that are good: empty names, races passed 0 and 16, medal 4.
  CPSaveRecord edge = Profile("");
  edge.playerCarName.clear();
  edge.racesPassed = CPSaveRecord::kMaxRacesPassed;
  edge.medals[3] = {0, 4};
  const std::vector<uint8_t> bytes = savefile::Encode(edge);
  EXPECT_EQ(bytes.size(), 148u);
  CPSaveRecord read;
  std::string problem;
  ASSERT_TRUE(savefile::Decode(bytes.data(), bytes.size(), read, problem)) << problem;
  EXPECT_EQ(read.racesPassed, 16);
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

TEST(SaveGame, AProfileComesBackFromItsFile) {
  GameFolder dir;
  CPGameData game;
  {
    CPProfile data;
    data.profileName = "Alex";
    data.playerCarName = "jeep";
    data.racesPassed = 4;
    data.medals[2] = {80, 1};
    game.currentMission = 3;
    EXPECT_TRUE(data.SaveGame(At(15, 4, 30, 12)));  // the folder is made
    EXPECT_EQ(data.saveSlot, 0);
    EXPECT_EQ(std::filesystem::file_size(SlotFile(0)), 148u + 4 + 4);
  }
  CPProfile data;
  game.currentMission = 3;
  EXPECT_TRUE(data.LoadGame("save0.sav"));
  EXPECT_EQ(data.profileName, "Alex");
  EXPECT_EQ(data.playerCarName, "jeep");
  EXPECT_EQ(data.racesPassed, 4);
  EXPECT_EQ(data.medals[2], (CPMedalResult{80, 1}));
  EXPECT_EQ(data.medals[3], CPMedalResult{});
  EXPECT_EQ(data.saveSlot, 0);
  EXPECT_EQ(game.currentMission, 1);  // another profile was current

  // The same profile loaded again keeps its mission; the slot follows the
  // file's name.
  std::filesystem::copy_file(SlotFile(0), SlotFile(4));
  game.currentMission = 3;
  EXPECT_TRUE(data.LoadGame("save4.sav"));
  EXPECT_EQ(data.saveSlot, 4);
  EXPECT_EQ(game.currentMission, 3);
  EXPECT_EQ(data.GetSaveProfileName(4), "Alex");
  EXPECT_EQ(data.GetSaveProfileName(1), "");
}

TEST(SaveGame, ChoosesTheFirstFreeSlotThenKeepsIt) {
  GameFolder dir;
  for (int slot = 0; slot < 3; ++slot) {
    WriteSlot(slot, Profile("other" + std::to_string(slot)));
  }
  CPProfile data;
  data.profileName = "Alex";
  ASSERT_TRUE(data.SaveGame(At(16, 1, 1, 1)));
  EXPECT_EQ(data.saveSlot, 3);
  EXPECT_EQ(SavedName(3), "Alex");

  // An emptied slot is free; the profile's own slot stays its own.
  ASSERT_TRUE(data.DeleteSave("save1.sav"));
  EXPECT_EQ(std::filesystem::file_size(SlotFile(1)), 0u);
  EXPECT_EQ(data.GetSaveProfileName(1), "");
  data.racesPassed = 5;
  ASSERT_TRUE(data.SaveGame(At(16, 1, 1, 2)));
  EXPECT_EQ(data.saveSlot, 3);
  EXPECT_EQ(SavedName(1), "<it is 0 bytes, shorter than any save>");

  CPProfile other;
  other.profileName = "Sam";
  ASSERT_TRUE(other.SaveGame(At(16, 1, 1, 3)));
  EXPECT_EQ(other.saveSlot, 1);
  for (int slot : {0, 2}) {
    EXPECT_EQ(SavedName(slot), "other" + std::to_string(slot));
  }
}

TEST(SaveGame, WithEverySlotTakenTheOldestByTheFieldTestGoes) {
  GameFolder dir;
  struct Case {
    const char* what;
    std::vector<LocalTimeFields> times;
    int chosen;
  };
  const Case cases[] = {
      {"all equal", std::vector<LocalTimeFields>(6, At(10, 10, 10, 10)), 0},
      {"slot 4 a second earlier",
       {At(10, 10, 10, 10), At(10, 10, 10, 10), At(10, 10, 10, 10), At(10, 10, 10, 10),
        At(10, 10, 10, 9), At(10, 10, 10, 10)},
       4},
      // Earlier by the clock but on a later day: not chosen.
      {"earlier hour, later day",
       {At(10, 10, 10, 10), At(11, 9, 10, 9), At(10, 10, 10, 10), At(10, 10, 10, 10),
        At(10, 10, 10, 10), At(10, 10, 10, 10)},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int slot = 0; slot < 6; ++slot) {
      CPSaveRecord record = Profile("other" + std::to_string(slot));
      record.savedAt = c.times[size_t(slot)];
      WriteSlot(slot, record);
    }
    CPProfile data;
    data.profileName = "Alex";
    ASSERT_TRUE(data.SaveGame(At(20, 1, 1, 1)));
    EXPECT_EQ(data.saveSlot, c.chosen);
    EXPECT_EQ(SavedName(c.chosen), "Alex");
  }
}

TEST(SaveGame, ANewProfileNeverReplacesAnotherProfilesSave) {
  GameFolder dir;
  WriteSlot(0, Profile("first"));
  WriteSlot(1, Profile("second"));
  CPProfile data;
  data.profileName = "Alex";
  ASSERT_TRUE(data.SaveNewProfile(At(1, 1, 1, 1)));
  EXPECT_EQ(data.saveSlot, 2);
  EXPECT_EQ(SavedName(0), "first");
  EXPECT_EQ(SavedName(2), "Alex");

  // Every slot taken: nothing is written, and the log says why.
  for (int slot = 0; slot < 6; ++slot) {
    WriteSlot(slot, Profile("other" + std::to_string(slot)));
  }
  LogCapture log;
  CPProfile late;
  late.profileName = "Late";
  EXPECT_FALSE(late.SaveNewProfile(At(1, 1, 1, 1)));
  EXPECT_EQ(late.saveSlot, -1);
  EXPECT_TRUE(log.Contains("all six save slots")) << log.Text();
  for (int slot = 0; slot < 6; ++slot) {
    EXPECT_EQ(SavedName(slot), "other" + std::to_string(slot));
  }
}

TEST(SaveGame, ABrokenOrForeignFileChangesNothing) {
  GameFolder dir;
  std::vector<uint8_t> crafted = savefile::Encode(Profile("Alex"));
  crafted[40] = 9;  // level 0's medal
  TempDir::WriteFile(SlotFile(2), crafted);
  std::vector<uint8_t> cut = savefile::Encode(Profile("Alex"));
  cut.resize(cut.size() - 1);
  TempDir::WriteFile(SlotFile(3), cut);
  TempDir::WriteFile("config.cfg", "kept\n");

  CPGameData game;
  CPProfile data;
  data.profileName = "Sam";
  game.currentMission = 2;
  data.medals[0] = {50, 1};
  LogCapture log;
  struct Case {
    const char* name;
    const char* logged;
  };
  const Case cases[] = {
      {"save2.sav", "level 0 has medal 9"},
      {"save3.sav", "lengths do not add up"},
      {"save1.sav", ""},  // a free slot: nothing to say
      {"..\\..\\config.cfg", "is no save slot"},
      {"save7.sav", "is no save slot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(data.LoadGame(c.name));
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    EXPECT_EQ(data.profileName, "Sam");
    EXPECT_EQ(game.currentMission, 2);
    EXPECT_EQ(data.saveSlot, -1);
    EXPECT_EQ(data.medals[0], (CPMedalResult{50, 1}));
  }
  // Names outside the six slots reach no file.
  EXPECT_FALSE(data.DeleteSave("..\\..\\config.cfg"));
  EXPECT_FALSE(data.DeleteSave("../config.cfg"));
  EXPECT_FALSE(data.WriteSave("..\\config.cfg", At(1, 1, 1, 1)));
  EXPECT_EQ(TempDir::ReadFile("config.cfg"), "kept\n");
  // A broken slot shows as free and is the one a new save takes.
  EXPECT_EQ(data.GetSaveProfileName(2), "");
  WriteSlot(0, Profile("first"));
  WriteSlot(1, Profile("second"));
  ASSERT_TRUE(data.SaveGame(At(1, 1, 1, 1)));
  EXPECT_EQ(data.saveSlot, 2);
}

TEST(SaveGame, ASaveKilledHalfWayLeavesTheOldOrTheNewFile) {
  GameFolder dir;
  // Two profiles of different lengths: a torn file cannot pass for either.
  CPProfile data;
  data.profileName = "old";
  ASSERT_TRUE(data.WriteSave("save0.sav", At(1, 1, 1, 1)));
  std::mt19937 random(36);
  for (int round = 0; round < 200; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      CPProfile writer;
      for (int i = 0;; ++i) {
        writer.profileName = i % 2 ? "old" : std::string(50 + i % 7, 'n');
        writer.racesPassed = i % 16;
        writer.WriteSave("save0.sav", At(1, 1, 1, 1));
        const char done = 1;
        if (write(ready[1], &done, 1) != 1) {
          _exit(1);
        }
      }
    }
    close(ready[1]);
    // Let it finish a few saves, then kill it in the middle of the next.
    const int saves = int(random() % 4);
    char done;
    for (int i = 0; i < saves; ++i) {
      ASSERT_EQ(read(ready[0], &done, 1), 1);
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    CPProfile reader;
    ASSERT_TRUE(reader.LoadGame("save0.sav")) << "round " << round;
    const bool isOld = reader.profileName == "old";
    const bool isNew = reader.profileName.size() >= 50 &&
                       reader.profileName.find_first_not_of('n') == std::string::npos;
    EXPECT_TRUE(isOld || isNew) << reader.profileName;
  }
}
