// The six save slots: a profile's round trip through a real file, the slot
// choice that never takes another save or a damaged file, what a damaged or
// crafted file does to a load and a listing, the damaged file kept aside
// before it is written over, the folder synced after the rename, which names
// scripts may reach, and a save killed half-way.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "SaveFixtures.h"
#include "profile/PProfile.h"
#include "profile/PSaveFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "world/PGameData.h"

using namespace savefixture;

namespace {

// The paths this process syncs, in order (read through /proc when the
// descriptor is synced).
std::vector<std::string> g_synced;

using SlotState = CPProfile::SlotState;

// Each slot's state and profile name, "free", "saved Alex" or "damaged".
std::string Listing(const CPProfile& profile) {
  std::string text;
  for (int slot = 0; slot < savefile::kSlotCount; ++slot) {
    const CPProfile::SlotInfo info = profile.ListSlot(slot);
    text += slot ? ", " : "";
    text += info.state == SlotState::kFree    ? "free"
            : info.state == SlotState::kSaved ? "saved " + info.profileName
                                              : "damaged";
  }
  return text;
}

// While it lives every open of this process fails with "Too many open
// files": the limit of descriptors drops to the lowest one free.
class NoFreeDescriptor {
 public:
  NoFreeDescriptor() {
    getrlimit(RLIMIT_NOFILE, &m_saved);
    const int lowest = open("/dev/null", O_RDONLY);
    close(lowest);
    rlimit tight = m_saved;
    tight.rlim_cur = rlim_t(lowest);
    setrlimit(RLIMIT_NOFILE, &tight);
  }
  ~NoFreeDescriptor() { setrlimit(RLIMIT_NOFILE, &m_saved); }
  NoFreeDescriptor(const NoFreeDescriptor&) = delete;
  NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;

 private:
  rlimit m_saved;
};

}  // namespace

// Sees every fsync of the code under test; the real call follows.
extern "C" int fsync(int fd) {
  char link[64];
  char target[PATH_MAX];
  std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, target, sizeof(target) - 1);
  g_synced.push_back(length > 0 ? std::string(target, size_t(length)) : std::string());
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}

TEST(SaveGame, AProfileComesBackFromItsFile) {
  GameFolder dir;
  CPGameData game;
  {
    CPProfile data;
    data.SetProfileName("Alex");
    data.SetPlayerCarName("jeep");
    data.racesPassed = 4;
    data.SetLevelMedalTime(2, 80, 1);
    game.currentMission = 3;
    EXPECT_TRUE(data.SaveGame(At(15, 4, 30, 12)));  // the folder is made
    EXPECT_EQ(data.saveSlot, 0);
    EXPECT_EQ(std::filesystem::file_size(SlotFile(0)), 148u + 4 + 4);
  }
  CPProfile data;
  game.currentMission = 3;
  EXPECT_TRUE(data.LoadGame("save0.sav"));
  EXPECT_EQ(data.GetProfileName(), "Alex");
  EXPECT_EQ(data.GetPlayerCarName(), "jeep");
  EXPECT_EQ(data.racesPassed, 4);
  EXPECT_EQ(data.GetMedals()[2], (CPMedalResult{80, 1}));
  EXPECT_EQ(data.GetMedals()[3], CPMedalResult{});
  EXPECT_EQ(data.saveSlot, 0);
  EXPECT_EQ(game.currentMission, 1);  // another profile was current

  // The same profile loaded again keeps its mission; the slot follows the
  // file's name.
  std::filesystem::copy_file(SlotFile(0), SlotFile(4));
  game.currentMission = 3;
  EXPECT_TRUE(data.LoadGame("save4.sav"));
  EXPECT_EQ(data.saveSlot, 4);
  EXPECT_EQ(game.currentMission, 3);
  EXPECT_EQ(Listing(data), "saved Alex, free, free, free, saved Alex, free");
}

TEST(SaveGame, ChoosesTheFirstFreeSlotThenKeepsIt) {
  GameFolder dir;
  for (int slot = 0; slot < 3; ++slot) {
    WriteSlot(slot, Profile("other" + std::to_string(slot)));
  }
  CPProfile data;
  data.SetProfileName("Alex");
  ASSERT_TRUE(data.SaveGame(At(16, 1, 1, 1)));
  EXPECT_EQ(data.saveSlot, 3);
  EXPECT_EQ(SavedName(3), "Alex");

  // An emptied slot is free; the profile's own slot stays its own.
  ASSERT_TRUE(data.DeleteSave("save1.sav"));
  EXPECT_EQ(std::filesystem::file_size(SlotFile(1)), 0u);
  EXPECT_EQ(data.ListSlot(1).state, SlotState::kFree);
  data.racesPassed = 5;
  ASSERT_TRUE(data.SaveGame(At(16, 1, 1, 2)));
  EXPECT_EQ(data.saveSlot, 3);
  EXPECT_EQ(SavedName(1), "<it is 0 bytes, shorter than any save>");

  CPProfile other;
  other.SetProfileName("Sam");
  ASSERT_TRUE(other.SaveGame(At(16, 1, 1, 3)));
  EXPECT_EQ(other.saveSlot, 1);
  for (int slot : {0, 2}) {
    EXPECT_EQ(SavedName(slot), "other" + std::to_string(slot));
  }
}

TEST(SaveGame, WithEverySlotTakenNothingIsWrittenOverUntilOneIsEmptied) {
  GameFolder dir;
  // Slot 4 the oldest by any test of the times: still not taken.
  for (int slot = 0; slot < 6; ++slot) {
    CPSaveRecord record = Profile("other" + std::to_string(slot));
    record.savedAt = slot == 4 ? At(1, 1, 1, 1) : At(10, 10, 10, 10);
    WriteSlot(slot, record);
  }
  LogCapture log;
  CPProfile data;
  data.SetProfileName("Alex");
  EXPECT_FALSE(data.SaveGame(At(20, 1, 1, 1)));
  EXPECT_EQ(data.saveSlot, -1);
  EXPECT_TRUE(log.Contains("Profile \"Alex\" not saved: no save slot is free")) << log.Text();
  for (int slot = 0; slot < 6; ++slot) {
    EXPECT_EQ(SavedName(slot), "other" + std::to_string(slot));
  }

  // The slot the player chose is emptied; the save takes it.
  ASSERT_TRUE(data.DeleteSave("save3.sav"));
  ASSERT_TRUE(data.SaveGame(At(20, 1, 1, 2)));
  EXPECT_EQ(data.saveSlot, 3);
  EXPECT_EQ(SavedName(3), "Alex");
  EXPECT_EQ(SavedName(4), "other4");
}

TEST(SaveGame, MissingAndEmptySlotsComeBeforeDamagedOnes) {
  GameFolder dir;
  // Four files that do not read as saves, two of them a whole profile but
  // for one byte; another profile's save; an empty slot last.
  std::vector<uint8_t> longer = savefile::Encode(Profile("whole"));
  longer.push_back(0);
  std::vector<uint8_t> badMedal = savefile::Encode(Profile("medal"));
  badMedal[4 + 5 + 4 + 4 + 16 + 4 + 4] = 9;  // level 0's medal
  std::vector<uint8_t> cut = savefile::Encode(Profile("cut"));
  cut.resize(cut.size() - 1);
  const std::vector<std::vector<uint8_t>> damaged = {longer, badMedal, cut, {'j', 'u', 'n', 'k'}};
  for (int slot = 0; slot < 4; ++slot) {
    TempDir::WriteFile(SlotFile(slot), damaged[size_t(slot)]);
  }
  WriteSlot(4, Profile("other"));
  TempDir::WriteFile(SlotFile(5), "");

  CPProfile data;
  data.SetProfileName("Alex");
  ASSERT_TRUE(data.SaveGame(At(1, 1, 1, 1)));
  EXPECT_EQ(data.saveSlot, 5);
  EXPECT_EQ(SavedName(5), "Alex");
  for (int slot = 0; slot < 4; ++slot) {
    const std::string bytes = TempDir::ReadFile(SlotFile(slot));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), damaged[size_t(slot)]) << slot;
  }
  EXPECT_FALSE(std::filesystem::exists("data/Saves/save0.sav.bad"));

  // No slot left free: the next new profile is not written anywhere.
  CPProfile late;
  late.SetProfileName("Late");
  EXPECT_FALSE(late.SaveGame(At(1, 1, 1, 2)));
  EXPECT_EQ(SavedName(4), "other");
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
  data.SetProfileName("Sam");
  game.currentMission = 2;
  data.SetLevelMedalTime(0, 50, 1);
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
    EXPECT_EQ(data.GetProfileName(), "Sam");
    EXPECT_EQ(game.currentMission, 2);
    EXPECT_EQ(data.saveSlot, -1);
    EXPECT_EQ(data.GetMedals()[0], (CPMedalResult{50, 1}));
  }
  // Names outside the six slots reach no file.
  EXPECT_FALSE(data.DeleteSave("..\\..\\config.cfg"));
  EXPECT_FALSE(data.DeleteSave("../config.cfg"));
  EXPECT_FALSE(data.WriteSave("..\\config.cfg", At(1, 1, 1, 1)));
  EXPECT_EQ(TempDir::ReadFile("config.cfg"), "kept\n");
  // A broken slot is not free: a new save passes it by.
  WriteSlot(0, Profile("first"));
  WriteSlot(1, Profile("second"));
  ASSERT_TRUE(data.SaveGame(At(1, 1, 1, 1)));
  EXPECT_EQ(data.saveSlot, 4);
  EXPECT_EQ(TempDir::ReadFile(SlotFile(2)), std::string(crafted.begin(), crafted.end()));
}

TEST(SaveGame, ListingNamesEachDamagedSlotWithItsReason) {
  GameFolder dir;
  std::filesystem::create_directories("data/Saves");
  CPSaveRecord largest = Profile(std::string(CPSaveRecord::kMaxNameBytes, 'p'));
  largest.playerCarName.assign(CPSaveRecord::kMaxNameBytes, 'c');
  ASSERT_EQ(savefile::Encode(largest).size(), savefile::kMaxFileBytes);
  WriteSlot(0, largest);
  // One byte past the largest save the profile writes.
  std::vector<uint8_t> past = savefile::Encode(largest);
  past.push_back(0);
  TempDir::WriteFile(SlotFile(1), past);
  // A file of 2 GB (sparse): refused by its size, never read.
  {
    const int fd = open(SlotFile(2).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, INT32_MAX), 0);
    close(fd);
  }
  std::filesystem::create_directory(SlotFile(3));
  WriteSlot(4, Profile(""));  // a save with an empty name is still a save
  LogCapture log;
  CPProfile data;
  EXPECT_EQ(Listing(data),
            "saved " + largest.profileName + ", damaged, damaged, damaged, saved , free");
  for (const char* line : {"Save DATA\\Saves\\save1.sav is damaged: it is 659 bytes, more than the "
                           "largest save (658 bytes)",
                           "Save DATA\\Saves\\save2.sav is damaged: it is 2147483647 bytes",
                           "Save DATA\\Saves\\save3.sav is damaged: it is no regular file"}) {
    EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Text();
  }
  EXPECT_FALSE(log.Contains("save0.sav")) << log.Text();
  EXPECT_FALSE(data.LoadGame("save2.sav"));
  EXPECT_TRUE(log.Contains("Save DATA\\Saves\\save2.sav not loaded: it is 2147483647 bytes"))
      << log.Text();
  // A folder in a slot's place goes aside as a file would.
  ASSERT_TRUE(data.DeleteSave("save3.sav"));
  EXPECT_TRUE(std::filesystem::is_directory("data/Saves/save3.sav.bad"));
  EXPECT_EQ(data.ListSlot(3).state, SlotState::kFree);
}

TEST(SaveGame, ADamagedFileIsKeptAsideBeforeItIsWrittenOver) {
  GameFolder dir;
  // The profile's own slot went bad since it was loaded; a save writes it
  // again, an emptied slot empties it again: each time the damaged file
  // moves to the next unused ".bad" name first.
  WriteSlot(2, Profile("Alex"));
  CPProfile data;
  ASSERT_TRUE(data.LoadGame("save2.sav"));
  TempDir::WriteFile("data/Saves/save2.sav.bad", "older");
  struct Case {
    const char* what;
    std::string damage;
    const char* keptAs;
    bool save;  // else the slot is emptied
  };
  const Case cases[] = {
      {"junk, saved over", "junk", "save2.sav.bad2", true},
      {"a cut save, emptied", std::string("\x04\0\0\0Al", 6), "save2.sav.bad3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir::WriteFile(SlotFile(2), c.damage);
    LogCapture log;
    ASSERT_TRUE(c.save ? data.SaveGame(At(1, 1, 1, 1)) : data.DeleteSave("save2.sav"));
    EXPECT_EQ(TempDir::ReadFile(std::string("data/Saves/") + c.keptAs), c.damage);
    EXPECT_TRUE(log.Contains(std::string("Save DATA\\Saves\\save2.sav is no save of this game (") +
                             (c.save ? "it is 4 bytes" : "it is 6 bytes")))
        << log.Text();
    EXPECT_TRUE(log.Contains(std::string("): kept as ") + c.keptAs)) << log.Text();
    EXPECT_EQ(SavedName(2), c.save ? "Alex" : "<it is 0 bytes, shorter than any save>");
  }
  EXPECT_EQ(TempDir::ReadFile("data/Saves/save2.sav.bad"), "older");
  // Another profile's save is no damaged file: emptied as asked, nothing kept.
  WriteSlot(5, Profile("other"));
  ASSERT_TRUE(data.DeleteSave("save5.sav"));
  EXPECT_FALSE(std::filesystem::exists("data/Saves/save5.sav.bad"));
}

TEST(SaveGame, ASaveThatCannotBeReadNowStaysWhereItIs) {
  GameFolder dir;
  WriteSlot(2, Profile("Alex"));
  CPProfile data;
  ASSERT_TRUE(data.LoadGame("save2.sav"));
  data.racesPassed = 9;
  struct Case {
    const char* what;
    std::function<bool()> act;
    const char* line;
  };
  const Case cases[] = {
      {"saved", [&] { return data.SaveGame(At(1, 1, 1, 1)); },
       "Cannot write DATA\\Saves\\save2.sav: it cannot be read (Too many open files); the file "
       "stays as it is"},
      {"emptied", [&] { return data.DeleteSave("save2.sav"); },
       "Cannot write DATA\\Saves\\save2.sav: it cannot be read (Too many open files)"},
      {"loaded", [&] { return data.LoadGame("save2.sav"); },
       "Save DATA\\Saves\\save2.sav not loaded: it cannot be read (Too many open files)"},
      {"listed", [&] { return data.ListSlot(2).state != SlotState::kDamaged; },
       "Save DATA\\Saves\\save2.sav is not listed: it cannot be read (Too many open files)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    bool done = true;
    {
      NoFreeDescriptor full;
      done = c.act();
    }
    EXPECT_FALSE(done);
    EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    EXPECT_FALSE(log.Contains("no save of this game")) << log.Text();
    EXPECT_EQ(SavedName(2), "Alex");
    EXPECT_FALSE(std::filesystem::exists("data/Saves/save2.sav.bad"));
  }
  // With descriptors free again the same save goes through.
  ASSERT_TRUE(data.SaveGame(At(1, 1, 1, 1)));
  CPProfile reader;
  ASSERT_TRUE(reader.LoadGame("save2.sav"));
  EXPECT_EQ(reader.racesPassed, 9);
}

TEST(SaveGame, TheFolderIsSyncedAfterTheRename) {
  GameFolder dir;
  CPProfile data;
  data.SetProfileName("Alex");
  g_synced.clear();
  ASSERT_TRUE(data.SaveGame(At(1, 1, 1, 1)));
  const std::string folder = std::filesystem::canonical("data/Saves").string();
  // The new file's bytes first, then the folder that now names it.
  ASSERT_EQ(g_synced.size(), 2u);
  EXPECT_EQ(std::filesystem::path(g_synced[0]).parent_path().string(), folder);
  EXPECT_NE(g_synced[0], folder + "/save0.sav");  // the fresh file, before its rename
  EXPECT_EQ(g_synced[1], folder);
}

TEST(SaveGame, ASaveKilledHalfWayLeavesTheOldOrTheNewFile) {
  GameFolder dir;
  // Two profiles of different lengths: a torn file cannot pass for either.
  CPProfile data;
  data.SetProfileName("old");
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
        writer.SetProfileName(i % 2 ? "old" : std::string(50 + i % 7, 'n'));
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
    const std::string& name = reader.GetProfileName();
    const bool isOld = name == "old";
    const bool isNew = name.size() >= 50 && name.find_first_not_of('n') == std::string::npos;
    EXPECT_TRUE(isOld || isNew) << name;
  }
}
