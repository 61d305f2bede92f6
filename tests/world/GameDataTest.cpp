/*
 * These tests cover CPGameData's state outside the shop catalogues: the string table from
 * Data/strings.txt, the refusal of UTF-16 text files, the player's car setup file, the edited and
 * working setups, the difficulty coefficients, money reaching the game menu script, and Clear.
 * Each test writes its files into a TempDir by relative Data/ paths and reads warnings back
 * through LogCapture. The log names each file with backslash separators. The difficulty test
 * changes the global g_Settings.cam_speed and restores it at the end.
 */
#include "world/PGameData.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "engine/PConfig.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

TEST(GameData, LoadsTheStringTable) {
  TempDir dir;
  // A line is key~text, and "//" lines are skipped. A quoted text may hold "~" and loses its
  // quotes, blanks around key and text are trimmed, and a line without "~" gives an empty text.
  // With "a~b~c" the text stops at the second "~", so "a" reads "b".
  TempDir::WriteFile("Data/strings.txt",
                     "// interface texts\n"
                     "start~Start the race\n"
                     "quoted~\"a~b\" tail\n"
                     "start~Go!\n"
                     "lonely key\n"
                     "  spaced ~  text  \n"
                     "a~b~c\n");
  CPGameData data;
  // A newly built CPGameData is the one GetGameData returns.
  EXPECT_EQ(GetGameData(), &data);
  data.kills = 12;
  data.LoadStrings();
  // LoadStrings also resets kills, here from 12 to 0.
  EXPECT_EQ(data.kills, 0);
  EXPECT_EQ(data.GetString("start"), "Go!");  // a later line replaces an earlier one
  EXPECT_EQ(data.GetString("quoted"), "a~b tail");
  EXPECT_EQ(data.GetString("lonely key"), "");
  EXPECT_EQ(data.GetString("spaced"), "text");
  EXPECT_EQ(data.GetString("a"), "b");
  // An unknown key is added with an empty text.
  const size_t before = data.GetStringCount();
  EXPECT_EQ(data.GetString("missing"), "");
  EXPECT_EQ(data.GetStringCount(), before + 1);
}

// A table saved by a Windows editor: the byte-order mark is not part of the
// first key; UTF-16 is refused by name.
TEST(GameData, StringTablesSavedByWindowsEditors) {
  // The UTF-16 text is given an explicit length of 12 because its zero bytes would end a C string
  // early. Only that case yields an empty "start" text, so it alone must log.
  const struct {
    const char* name;
    std::string text;
    const char* start;
  } cases[] = {
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFstart~Go!\r\n", "Go!"},
      {"UTF-16", std::string("\xFF\xFEs\0~\0G\0\r\0\n\0", 12), ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    TempDir::WriteFile("Data/strings.txt", c.text);
    LogCapture log;
    CPGameData data;
    data.LoadStrings();
    EXPECT_EQ(data.GetString("start"), c.start) << c.name;
    EXPECT_EQ(log.Contains("Data\\strings.txt is UTF-16 text"), std::string(c.start).empty())
        << c.name;
  }
}

// Every text file of the game data refused as UTF-16 is named in the log
// line; a refused catalogue says that the shop is empty.
TEST(GameData, Utf16FilesAreNamedWhenRefused) {
  // The length 8 keeps the embedded zero bytes of this UTF-16 text.
  const std::string utf16("\xFF\xFEx\0\r\0\n\0", 8);
  const struct {
    const char* file;  // on the disk
    const char* named;
    std::function<void(CPGameData&)> read;
  } cases[] = {
      {"Data/catalogue.txt", "Data\\catalogue.txt",
       [](CPGameData& data) { EXPECT_FALSE(data.LoadCatalogues()); }},
      {"Data/player.dat", "Data\\player.dat", [](CPGameData& data) { data.LoadPlayer(); }},
      {"Data/coeff.dat", "Data\\coeff.dat", [](CPGameData& data) { data.LoadDifficulty(); }},
      {"Data/Levels/level1.txt", "Data\\Levels\\level1.txt",
       [](CPGameData& data) { data.LoadMissionInfo("level1.txt", nullptr); }},
  };
  // Each of the four loaders logs the same refusal message, naming its own file.
  for (const auto& c : cases) {
    TempDir dir;
    TempDir::WriteFile(c.file, utf16);
    LogCapture log;
    CPGameData data;
    c.read(data);
    EXPECT_TRUE(log.Contains(std::string(c.named) +
                             " is UTF-16 text, which the game does not read: save it as UTF-8\n"))
        << log.Text();
  }
  // A refused catalogue also logs a second line saying the shop is empty.
  TempDir dir;
  TempDir::WriteFile("Data/catalogue.txt", utf16);
  LogCapture log;
  CPGameData data;
  EXPECT_FALSE(data.LoadCatalogues());
  EXPECT_TRUE(log.Contains("Data\\catalogue.txt not read: the shop is empty\n")) << log.Text();
}

TEST(GameData, MissingStringTableLeavesItEmpty) {
  TempDir dir;
  CPGameData data;
  data.LoadStrings();
  EXPECT_EQ(data.GetStringCount(), 0u);
}

TEST(GameData, StartsWithTheInitialValues) {
  CPGameData data;
  EXPECT_EQ(data.currentMission, 1);
  EXPECT_EQ(data.numRounds, 1);
  EXPECT_EQ(data.GetMoney(), 0.0f);
  EXPECT_EQ(data.GetDamageFactor(), 1.0f);
  EXPECT_EQ(data.roundRecord.currentRound, 1);
  EXPECT_EQ(data.roundRecord.panelIndex, -1);
}

// "none" empties a slot, while blank and comment lines take no place. Lines past the file's end
// leave their slots empty, replacing the "old" setup set before. A count that is not a number
// reads 0, and lines after the eleventh are ignored. In the last case the letters show the order:
// d is the mine and e the armor, i and j the equipment.
TEST(GameData, ReadsThePlayerFile) {
  struct Case {
    const char* name;
    const char* file;
    CPCarSetup expected;
  };
  const Case cases[] = {
      {"every slot",
       "gun\nshotgun\nrockets\nmine1\narmor1\nbumper1\nengine1\nbomb\n3\nnitro\nradar\n",
       {"gun", "shotgun", "rockets", "nitro", "radar", "bumper1", "engine1", "armor1", "bomb", 3,
        "mine1"}},
      {"none is an empty slot",
       "gun\nnone\nnone\nnone\narmor1\nnone\nengine1\nnone\n0\nnone\nnone\n",
       {"gun", "", "", "", "", "", "engine1", "armor1", "", 0, ""}},
      // The reader skips blank and comment lines: only "none" keeps a place.
      {"blank lines do not count",
       "gun\n\n// note\nshotgun\nrockets\nmine1\narmor1\nbumper1\nengine1\nbomb\n2\nnitro\nradar\n",
       {"gun", "shotgun", "rockets", "nitro", "radar", "bumper1", "engine1", "armor1", "bomb", 2,
        "mine1"}},
      {"missing lines stay empty",
       "gun\nnone\nnone\nmine1\n",
       {"gun", "", "", "", "", "", "", "", "", 0, "mine1"}},
      {"a count that is not a number reads 0",
       "a\nb\nc\nd\ne\nf\ng\nh\nmany\ni\nj\nextra\n",
       {"a", "b", "c", "i", "j", "f", "g", "e", "h", 0, "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TempDir::WriteFile("Data/player.dat", c.file);
    CPGameData data;
    data.SetCarSetup({"old", "", "", "", "", "", "", "", "", 1, ""});
    data.LoadPlayer();
    EXPECT_EQ(data.GetEditedCarSetup(), c.expected);
    EXPECT_EQ(data.GetWorkingCarSetup(), c.expected);
  }
}

// A missing file resets both setups to empty, even one already committed.
TEST(GameData, MissingPlayerFileInstallsAnEmptySetup) {
  TempDir dir;
  CPGameData data;
  data.SetCarSetup({"gun", "", "", "", "", "", "", "", "", 2, ""});
  data.CommitCarSetup();
  data.LoadPlayer();
  EXPECT_EQ(data.GetEditedCarSetup(), CPCarSetup{});
  EXPECT_EQ(data.GetWorkingCarSetup(), CPCarSetup{});
}

// SetCarSetup changes only the edited setup. The working one changes only at CommitCarSetup.
TEST(GameData, EditedSetupIsCommittedOnlyOnRequest) {
  CPGameData data;
  const CPCarSetup setup{"gun", "", "", "nitro", "", "", "engine1", "", "", 1, ""};
  data.SetCarSetup(setup);
  EXPECT_EQ(data.GetWorkingCarSetup(), CPCarSetup{});
  data.SetCarSetup(data.GetEditedCarSetup());  // onto itself: unchanged
  data.CommitCarSetup();
  EXPECT_EQ(data.GetWorkingCarSetup(), setup);
}

TEST(GameData, LoadsTheDifficultyCoefficients) {
  struct Case {
    const char* name;
    int difficulty;
    bool unlocked;
    const char* file;  // null: no file
    float expected[4];
  };
  // The file is read unless the difficulty is nonzero and allUnlocked is set; that combination
  // forces all four values to 1. A missing file keeps the preloaded 3s, and a short file sets only
  // its first values. "nan" and "inf" read 0, and 1e99 is clamped to the float maximum.
  const Case cases[] = {
      {"difficulty 0 reads the file", 0, false, "0.5\n2\n0.75\n1.5\n", {0.5f, 2, 0.75f, 1.5f}},
      {"difficulty 0 reads it whatever the flag",
       0,
       true,
       "0.5\n2\n0.75\n1.5\n",
       {0.5f, 2, 0.75f, 1.5f}},
      {"difficulty and the flag force 1", 2, true, "0.5\n2\n0.75\n1.5\n", {1, 1, 1, 1}},
      {"difficulty without the flag reads the file",
       2,
       false,
       "0.5\n2\n0.75\n1.5\n",
       {0.5f, 2, 0.75f, 1.5f}},
      {"a missing file keeps the values", 0, false, nullptr, {3, 3, 3, 3}},
      {"a short file sets what it has", 0, false, "0.5\n2\n", {0.5f, 2, 3, 3}},
      {"text that is no number reads 0, and never infinity",
       0,
       false,
       "nan\n1e99\n0.75\ninf\n",
       {0, std::numeric_limits<float>::max(), 0.75f, 0}},
  };
  // The global is restored after the loop so later tests see the difficulty they started with.
  const int savedDifficulty = g_Settings.cam_speed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    LogCapture log;
    if (c.file) {
      TempDir::WriteFile("Data/coeff.dat", c.file);
    }
    CPGameData data;
    const char three[] = "3\n3\n3\n3\n";
    // Preloading 3s makes kept values visible. The "- 1" drops the array's terminating zero byte.
    data.ReadDifficulty(three, sizeof(three) - 1);
    g_Settings.cam_speed = c.difficulty;
    data.allUnlocked = c.unlocked;
    data.LoadDifficulty();
    EXPECT_EQ(data.GetCoefficient1(), c.expected[0]);
    EXPECT_EQ(data.GetDamageFactor(), c.expected[1]);
    EXPECT_EQ(data.GetBonusChanceFactor(), c.expected[2]);
    EXPECT_EQ(data.GetLevelTimeFactor(), c.expected[3]);
  }
  g_Settings.cam_speed = savedDifficulty;
}

TEST(GameData, SetMoneyTellsTheGameMenu) {
  TempDir dir;
  // The list line names the script "gamemenu", and GetScript finds it by that name.
  TempDir::WriteFile("Data/Scripts/list.dat", "gamemenu t_interface\n");
  TempDir::WriteFile("Data/Scripts/gamemenu.lua", "while true do Update() end\n");
  CPScriptManager scripts;
  ASSERT_TRUE(scripts.LoadList());
  CPSmartPtr<CPLuaScript> menu = scripts.GetScript("gamemenu");
  ASSERT_TRUE(menu);
  menu->Start();
  CPGameData data;
  data.SetMoney(1234.567f);
  EXPECT_EQ(data.GetMoney(), 1234.567f);
  ASSERT_TRUE(menu->NextCommand());
  EXPECT_EQ(menu->GetCurrentCommand()->command, "change_money");
  // The amount is sent with two decimals, so 1234.567 becomes "1234.57".
  EXPECT_EQ(menu->GetCurrentCommand()->params, std::vector<std::string>{"1234.57"});
  menu->Stop();
}

TEST(GameData, ClearResetsOnlyThePerGameState) {
  CPGameData data;
  CPGameObject bonus("bonus");
  // The list holds a pointer to a stack object, so Clear must empty it before the object goes out
  // of scope.
  data.bonusList.push_back({&bonus, 3});
  data.carPositions["uaz"] = {1, 2};
  data.playersPanel["bmw"] = {1, 2, 3, 4, 5};
  data.roundRecord.currentRound = 3;
  data.roundRecord.roundTimes[2] = 40;
  data.roundRecord.panelIndex = 2;
  data.SetCarSetup({"gun", "", "", "", "", "", "", "", "", 0, ""});
  data.kills = 5;
  data.Clear();
  EXPECT_TRUE(data.bonusList.empty());
  EXPECT_TRUE(data.carPositions.empty());
  EXPECT_TRUE(data.playersPanel.empty());
  EXPECT_EQ(data.roundRecord.currentRound, 1);
  EXPECT_EQ(data.roundRecord.roundTimes[2], 0.0f);
  EXPECT_EQ(data.roundRecord.panelIndex, -1);
  // Clear leaves the edited setup and the kill count as they were.
  EXPECT_EQ(data.GetEditedCarSetup().weapon1, "gun");
  EXPECT_EQ(data.kills, 5);
}
