// The profile's names are kept as a save holds them, so that a name set is
// the name loaded back; a rename keeps the profile's progress and slot, a new
// profile starts from nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "SaveFixtures.h"
#include "profile/PProfile.h"
#include "support/LogCapture.h"
#include "world/PGameData.h"

using namespace savefixture;

TEST(ProfileNames, ANameSetIsTheNameLoadedBack) {
  struct Case {
    const char* what;
    std::string name;
    std::string kept;
    const char* logged;  // "" when the name is kept whole
  };
  // A name of exactly the limit is kept whole, while one byte more is cut back to it and logged.
  const std::string longest(CPSaveRecord::kMaxNameBytes, 'n');
  const Case cases[] = {
      {"plain", "Alex", "Alex", ""},
      {"a NUL inside", std::string("Jo\0hn", 5), "Jo", "a name ends at its NUL byte"},
      {"a NUL first", std::string("\0x", 2), "", "a name ends at its NUL byte"},
      {"as long as a save holds", longest, longest, ""},
      {"one byte longer", longest + "x", longest, "a save holds at most 255 bytes of it"},
      {"code page 1251", "\xc8\xe2\xe0\xed", "\xc8\xe2\xe0\xed", ""},
  };
  using Setter = std::function<void(CPProfile&, const std::string&)>;
  using Getter = std::function<const std::string&(const CPProfile&)>;
  // Both name fields run through every case, with setter and getter bound from member pointers.
  const struct {
    const char* field;
    Setter set;
    Getter get;
  } fields[] = {
      {"Profile name", &CPProfile::SetProfileName, &CPProfile::GetProfileName},
      {"Player car name", &CPProfile::SetPlayerCarName, &CPProfile::GetPlayerCarName},
  };
  for (const auto& field : fields) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(field.field) + ", " + c.what);
      // Each case gets a fresh game folder, so the first save takes slot 0 and save0.sav is the
      // file read back.
      GameFolder dir;
      LogCapture log;
      CPProfile written;
      field.set(written, c.name);
      EXPECT_EQ(field.get(written), c.kept);
      // The field name followed by a quote must appear in the log only when the name was altered.
      EXPECT_EQ(log.Contains(std::string(field.field) + " \""), *c.logged != 0) << log.Text();
      EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
      ASSERT_TRUE(written.SaveGame(At(1, 1, 1, 1)));
      CPProfile read;
      ASSERT_TRUE(read.LoadGame("save0.sav"));
      EXPECT_EQ(field.get(read), c.kept);
    }
  }
}

TEST(ProfileNames, ARenameKeepsTheProgressAndTheSlot) {
  GameFolder dir;
  CPGameData game;
  WriteSlot(0, Profile("other"));
  WriteSlot(3, Profile("Alex"));
  CPProfile profile;
  ASSERT_TRUE(profile.LoadGame("save3.sav"));
  // The rename must leave the current mission at 4, while StartNewProfile must reset it to 1.
  game.currentMission = 4;
  profile.SetProfileName("Alexandra");
  EXPECT_EQ(profile.saveSlot, 3);
  // Races passed 3 and the 61.5 s gold medal on level 0 come from the Profile fixture written to
  // slot 3.
  EXPECT_EQ(profile.racesPassed, 3);
  EXPECT_EQ(profile.GetMedals()[0], (CPMedalResult{61.5f, 0}));
  EXPECT_EQ(game.currentMission, 4);
  ASSERT_TRUE(profile.SaveGame(At(2, 1, 1, 1)));
  // The save returns to slot 3 under the new name, and slot 0 stays as it was.
  EXPECT_EQ(SavedName(3), "Alexandra");
  EXPECT_EQ(SavedName(0), "other");
}

TEST(ProfileNames, ANewProfileStartsFromNothing) {
  GameFolder dir;
  CPGameData game;
  WriteSlot(3, Profile("Alex"));
  CPProfile profile;
  ASSERT_TRUE(profile.LoadGame("save3.sav"));
  game.currentMission = 4;
  profile.SetProfileName("Sam");
  // Keeps the name set just before, but resets the car name, slot, races passed, medals and
  // mission.
  profile.StartNewProfile();
  EXPECT_EQ(profile.GetProfileName(), "Sam");
  EXPECT_EQ(profile.GetPlayerCarName(), "jeep");
  EXPECT_EQ(profile.saveSlot, -1);
  EXPECT_EQ(profile.racesPassed, 1);
  EXPECT_EQ(profile.GetMedals()[0], CPMedalResult{});
  EXPECT_EQ(profile.GetMedals()[14], CPMedalResult{});
  EXPECT_EQ(game.currentMission, 1);
  // Its first save takes a free slot; the profile it came from keeps its own.
  ASSERT_TRUE(profile.SaveGame(At(2, 1, 1, 1)));
  // Slot 0 is free because only slot 3 was written.
  EXPECT_EQ(profile.saveSlot, 0);
  EXPECT_EQ(SavedName(3), "Alex");
}
