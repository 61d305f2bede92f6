// The save functions as scripts use them: every value a script can give the
// profile is written to a real slot file and read back by the next game; the
// slots' listing says which hold saves and which are damaged; a save never
// takes another profile's slot, so a script frees the one the player chose.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ScriptApiFixture.h"
#include "engine/PEventCounts.h"
#include "profile/PProfile.h"
#include "profile/PSaveFile.h"
#include "world/PGameData.h"

namespace {

class SaveScriptFunctions : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    std::filesystem::create_directory("data");
  }
  // Runs `code` in a game of its own (fresh game data and profile) and
  // answers the global "r".
  std::string InFreshGame(const std::string& code) {
    CPGameData game;
    CPProfile profile;
    if (!Exec(code)) {
      return "<error " + m_log.Text() + ">";
    }
    return Get("r");
  }
};

}  // namespace

TEST_F(SaveScriptFunctions, EveryValueAScriptSetsComesBackThroughTheSaveFile) {
  struct Case {
    const char* what;
    const char* set;
    const char* read;
    const char* expected;
  };
  const Case cases[] = {
      {"profile name", "SetProfileName('Alex')", "GetProfileName()", "Alex"},
      {"profile name with a NUL", "SetProfileName('Jo\\0hn')", "GetProfileName()", "Jo"},
      {"profile name past 255 bytes", "SetProfileName(string.rep('n', 300))",
       "string.len(GetProfileName())", "255"},
      {"profile name in code page 1251", "SetProfileName('\\200\\232\\192')", "GetProfileName()",
       "\xc8\xe8\xc0"},
      {"car name", "SetPlayerName('gaz_3110_main')", "GetPlayerName()", "gaz_3110_main"},
      {"car name with a NUL", "SetPlayerName('ja\\0eep')", "GetPlayerName()", "ja"},
      {"car name past 255 bytes", "SetPlayerName(string.rep('c', 256))",
       "string.len(GetPlayerName())", "255"},
      {"races passed 17", "SetNumRacesPassed(17)", "GetNumRacesPassed()", "17"},
      {"races passed below zero", "SetNumRacesPassed(-1)", "GetNumRacesPassed()", "-1"},
      {"races passed at its largest", "SetNumRacesPassed(2147483647)", "GetNumRacesPassed()",
       "2147483647"},
      {"races passed truncated", "SetNumRacesPassed(3.9)", "GetNumRacesPassed()", "3"},
      {"a gold medal", "SetLevelMedalTime(0, 61.5, 0)", "table.concat({GetLevelMedalTime(0)}, ' ')",
       "61.5 0"},
      {"a time below zero", "SetLevelMedalTime(14, -2.25, 3)",
       "table.concat({GetLevelMedalTime(14)}, ' ')", "-2.25 3"},
      {"every level", "for l = 0, 14 do SetLevelMedalTime(l, l + 0.5, l % 4) end",
       "(function() local t = {} for l = 0, 14 do "
       "t[#t + 1] = table.concat({GetLevelMedalTime(l)}, ':') end "
       "return table.concat(t, ' ') end)()",
       "0.5:0 1.5:1 2.5:2 3.5:3 4.5:0 5.5:1 6.5:2 7.5:3 8.5:0 9.5:1 10.5:2 11.5:3 12.5:0 "
       "13.5:1 14.5:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(InFreshGame(std::string(c.set) + "\nr = tostring(SaveGame())"), "true");
    EXPECT_EQ(InFreshGame(std::string("LoadGame('save0.sav')\nr = tostring(") + c.read + ")"),
              c.expected);
    std::filesystem::remove("data/Saves/save0.sav");
  }
}

TEST_F(SaveScriptFunctions, TheListingSaysWhatEachSlotHolds) {
  CPGameData game;
  CPProfile profile;
  std::filesystem::create_directories("data/Saves");
  CPSaveRecord first;
  first.profileName = "first";
  TempDir::WriteFile("data/Saves/save0.sav", savefile::Encode(first));
  TempDir::WriteFile("data/Saves/save2.sav", "junk");
  TempDir::WriteFile("data/Saves/save3.sav", "");
  ASSERT_TRUE(
      Exec("local n, names, states = GetSaves()\n"
           "r = n .. ':' .. table.concat(names, ',') .. ':' .. table.concat(states, ',')"));
  EXPECT_EQ(Get("r"), "6:first,,,,,:saved,free,damaged,free,free,free");
  EXPECT_TRUE(m_log.Contains("Save DATA\\Saves\\save2.sav is damaged: it is 4 bytes"))
      << m_log.Text();
}

TEST_F(SaveScriptFunctions, WithEverySlotTakenTheScriptFreesTheOneThePlayerChose) {
  CPGameData game;
  CPProfile profile;
  std::filesystem::create_directories("data/Saves");
  for (int slot = 0; slot < 6; ++slot) {
    CPSaveRecord other;
    other.profileName = "other" + std::to_string(slot);
    TempDir::WriteFile("data/Saves/save" + std::to_string(slot) + ".sav", savefile::Encode(other));
  }
  ASSERT_TRUE(
      Exec("SetProfileName('Alex')\nr = tostring(SaveGame()) .. ' ' .. "
           "tostring(NewPlayer('jeep'))"));
  EXPECT_EQ(Get("r"), "false false");
  ASSERT_TRUE(
      Exec("DeleteSave('save4.sav')\nlocal saved = SaveGame()\n"
           "local n, names = GetSaves()\nr = tostring(saved) .. ' ' .. table.concat(names, ',')"));
  EXPECT_EQ(Get("r"), "true other0,other1,other2,other3,Alex,other5");
  // The profile now has its slot: later saves go there.
  ASSERT_TRUE(Exec("SetNumRacesPassed(3)\nr = tostring(SaveGame())"));
  EXPECT_EQ(Get("r"), "true");
  EXPECT_EQ(profile.saveSlot, 4);
}

// A load counts among the play's events only when a slot was read and the
// profile restored from it.
TEST_F(SaveScriptFunctions, OnlyALoadThatRestoredTheProfileCounts) {
  CPGameData game;
  CPProfile profile;
  CPEventCounts::Start("counts.txt");
  ASSERT_TRUE(Exec("LoadGame('save0.sav')\nLoadGame('save9.sav')"));
  EXPECT_EQ(CPEventCounts::Snapshot().count("load"), 0u);
  ASSERT_TRUE(Exec("SetProfileName('Alex')\nSaveGame()\nLoadGame('save0.sav')"));
  EXPECT_EQ(CPEventCounts::Snapshot()["load"], 1);
  CPEventCounts::Finish();
}
