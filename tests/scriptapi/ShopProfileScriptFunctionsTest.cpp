// The shop, car setup, profile, medal, save and best-result functions as the
// game's scripts call them: what the shop offers at a mission, the setups, the
// money, a new profile that leaves other profiles' saves alone, the six slots
// through their names only, and the race's best round entering its table.
#include <gtest/gtest.h>

#include <filesystem>

#include "GameWorldFixture.h"
#include "profile/PSaveFile.h"

namespace {

const char kShopCatalogue[] =
    "[weapons]\n"
    "gun;t_gun;300;1;0.5;2;4.5;6;400;10;0.25;t_gun2;1\n"
    "shotgun;t_shot;700;6;0;0;3;0;120;2;0;t_shot2;2\n"
    "laser;t_laser;900;1;0;0;3;0;120;2;0;t_laser2;3\n"
    "[mines]\n"
    "mine1;t_mine;200;5;3;30;7;20;1.5;2.5;t_mine2;1\n"
    "[superweapons]\n"
    "bomb;t_bomb;500;t_bomb2;1\n"
    "[bumpers]\n"
    "bumper1;t_bumper;150;1.25;t_bumper2;1\n"
    "[equipment]\n"
    "nitro;t_nitro;250;1;t_nitro2;1\n"
    "radar;t_radar;400;1;t_radar2;1\n"
    "[armor]\n"
    "armor1;t_armor;200;100;t_armor2;1\n"
    "[engines]\n"
    "engine1;t_engine;900;1;2;3;4;5;t_engine2;15\n";

class ShopProfileScriptFunctions : public GameWorldTest {
 protected:
  void SetUp() override {
    GameWorldTest::SetUp();
    ASSERT_TRUE(m_gameData.ReadCatalogues(kShopCatalogue, sizeof(kShopCatalogue) - 1, "shop"));
    TempDir::WriteFile("data/strings.txt", "t_gun~Gun\nt_gun2~Shoots\n");
    m_gameData.LoadStrings();
  }
  // "a, b, c" of a call's results.
  std::string Results(const std::string& call) {
    if (!Exec("r = table.concat({" + call + "}, ', ')")) {
      return "<error " + m_log.Text() + ">";
    }
    return Get("r");
  }
  // "count: name name ..." of a list function.
  std::string List(const std::string& function) {
    if (!Exec("local n, t = " + function +
              "()\n"
              "r = n .. ':' .. table.concat(t, ' ')")) {
      return "<error>";
    }
    return Get("r");
  }
};

}  // namespace

TEST_F(ShopProfileScriptFunctions, TheShopOffersWhatTheMissionAllowsAndTheCarLacks) {
  m_gameData.currentMission = 2;
  EXPECT_EQ(List("GetWeaponNames"), "2:gun shotgun");
  m_gameData.allUnlocked = true;
  EXPECT_EQ(List("GetWeaponNames"), "3:gun shotgun laser");
  EXPECT_EQ(List("GetEngineNames"), "1:engine1");  // level 15 with all unlocked
  m_gameData.allUnlocked = false;
  EXPECT_EQ(List("GetEngineNames"), "0:");

  // Held items are not offered again; an empty slot hides nothing.
  ASSERT_TRUE(
      Exec("SetCarInfo('shotgun', '', '', 'radar', '', 'bumper1', '', 'armor1', 'bomb', 2, "
           "'mine1')"));
  EXPECT_EQ(List("GetWeaponNames"), "1:gun");
  EXPECT_EQ(List("GetEquipmentNames"), "1:nitro");
  EXPECT_EQ(List("GetBumperNames"), "0:");
  EXPECT_EQ(List("GetArmorNames"), "0:");
  EXPECT_EQ(List("GetMineNames"), "0:");
  EXPECT_EQ(List("GetSuperWeaponNames"), "1:bomb");
  ASSERT_TRUE(Exec("SetCarInfo('', '', '', '', '', '', '', '', 'bomb', 3, '')"));
  EXPECT_EQ(List("GetSuperWeaponNames"), "0:");
  // Called with an argument by mistake, the list still comes back whole.
  ASSERT_TRUE(
      Exec("local t = {'keep'}\nlocal n, names = GetWeaponNames(t)\n"
           "r = t[1] .. ' ' .. n .. ' ' .. names[1]"));
  EXPECT_EQ(Get("r"), "keep 2 gun");
}

TEST_F(ShopProfileScriptFunctions, ItemsDescribeThemselvesWithTheirTexts) {
  EXPECT_EQ(Results("GetWeaponInfo('gun')"),
            "Gun, 300, 1, 0.5, 2, 4.5, 6, 400, 10, 0.25, Shoots, 1");
  EXPECT_EQ(Results("GetMineInfo('mine1')"), ", 200, 5, 3, 30, 7, 20, 1.5, 2.5, , 1");
  EXPECT_EQ(Results("GetSuperWeaponInfo('bomb')"), ", 500, , 1");
  EXPECT_EQ(Results("GetBumperInfo('bumper1')"), ", 150, 1.25, , 1");
  EXPECT_EQ(Results("GetEquipmentInfo('radar')"), ", 400, 1, , 1");
  EXPECT_EQ(Results("GetArmorInfo('armor1')"), ", 200, 100, , 1");
  EXPECT_EQ(Results("GetEngineInfo('engine1')"), ", 900, 1, 2, 3, 4, 5, , 15");
  // A name of another catalogue, or none: nothing, and a log line.
  EXPECT_EQ(Results("GetArmorInfo('gun')"), "");
  EXPECT_EQ(Results("GetWeaponInfo('nothing')"), "");
  EXPECT_TRUE(m_log.Contains("GetWeaponInfo: \"nothing\" is in no catalogue")) << m_log.Text();
  EXPECT_EQ(Results("tostring(IsValidGameDataName('radar')), tostring(IsValidGameDataName('x'))"),
            "true, false");
}

TEST_F(ShopProfileScriptFunctions, CarSetupsMoneyAndTheAutomaticSetting) {
  ASSERT_TRUE(
      Exec("SetCarInfo('gun', 'shotgun', '', 'nitro', '', 'bumper1', 'engine1', "
           "'armor1', 'bomb', 2.9, 'mine1')"));
  EXPECT_EQ(Results("GetCarInfo()"),
            "gun, shotgun, , nitro, , bumper1, engine1, armor1, bomb, 2, mine1");
  EXPECT_EQ(Results("GetRealCarInfo()"), ", , , , , , , , , 0, ");
  ASSERT_TRUE(Exec("CommitCarSettings()"));
  EXPECT_EQ(Results("GetRealCarInfo()"),
            "gun, shotgun, , nitro, , bumper1, engine1, armor1, bomb, 2, mine1");
  // A missing name keeps the setup as it was.
  ASSERT_TRUE(Exec("SetCarInfo('gun', nil, '', '', '', '', '', '', '', 0, '')"));
  EXPECT_EQ(m_gameData.GetEditedCarSetup().weapon2, "shotgun");
  EXPECT_TRUE(m_log.Contains("SetCarInfo: argument 2 is no name")) << m_log.Text();

  // A purchase that would overdraw is refused: the money stays.
  ASSERT_TRUE(Exec("SetMoney(250)\nSetMoney(250 - 300)\nr = GetMoney()"));
  EXPECT_EQ(Get("r"), "250");
  // With no presets the automatic setting changes nothing.
  ASSERT_TRUE(Exec("AutoSetting()\nr = GetMoney()"));
  EXPECT_EQ(Get("r"), "250");
  EXPECT_EQ(m_gameData.GetEditedCarSetup().weapon1, "gun");
}

TEST_F(ShopProfileScriptFunctions, ProfilesDifficultyAndMedals) {
  m_profile.SetProfileName("Alex");
  m_profile.saveSlot = 2;
  m_gameData.currentMission = 4;
  m_profile.racesPassed = 4;
  m_profile.SetLevelMedalTime(1, 50, 0);
  // A new name only renames the profile: its slot and progress stay.
  ASSERT_TRUE(Exec("SetProfileName('Sam')\nr = GetProfileName()"));
  EXPECT_EQ(Get("r"), "Sam");
  EXPECT_EQ(m_profile.saveSlot, 2);
  EXPECT_EQ(m_gameData.currentMission, 4);
  EXPECT_EQ(m_profile.racesPassed, 4);
  EXPECT_EQ(m_profile.GetMedals()[1], (CPMedalResult{50, 0}));
  // A new player starts a new profile under the name, in a free slot.
  ASSERT_TRUE(
      Exec("r = tostring(NewPlayer('jeep')) .. ' ' .. GetProfileName() .. ' ' .. "
           "GetPlayerName()"));
  EXPECT_EQ(Get("r"), "true Sam jeep");
  EXPECT_EQ(m_profile.saveSlot, 0);
  EXPECT_EQ(m_gameData.currentMission, 1);
  EXPECT_EQ(m_profile.racesPassed, 1);
  EXPECT_EQ(m_profile.GetMedals()[1], CPMedalResult{});

  EXPECT_EQ(Results("type(GetDifficult()), GetDifficult(), type(GetDifficulty())"),
            "number, 0, boolean");
  ASSERT_TRUE(Exec("SetDifficulty(2)\nSetDifficult(true)\nSetPlayerType(true)"));
  EXPECT_EQ(g_Settings.cam_speed, 2);
  EXPECT_EQ(Results("GetDifficult(), tostring(GetDifficulty())"), "1, true");
  EXPECT_EQ(m_gameData.GetDamageFactor(), 1.0f);
  EXPECT_EQ(m_gameData.playerType, 10);

  // Medal table through the scripts; indices out of range answer nothing.
  ASSERT_TRUE(Exec("SetLevelMedalTime(2, 80, 1)\nSetLevelMedalTime(2, 70, 2)"));
  EXPECT_EQ(Results("GetLevelMedalTime(2)"), "80, 1");
  EXPECT_EQ(Results("GetLevelMedalTime(15)"), "");
  EXPECT_EQ(Results("GetLevelMedalTime(-1)"), "");
  EXPECT_EQ(Results("GetMedalsCount(1), GetMedalsCount(2)"), "1, 0");
  // The level's medal times need a level.
  EXPECT_EQ(Results("GetMedalTime(0)"), "");
  ASSERT_NE(StartFixtureLevel(), nullptr);
  ASSERT_TRUE(Exec("SetMedalTimes(60, 75, 90)"));
  EXPECT_EQ(Results("GetMedalTime(0), GetMedalTime(2)"), "60, 90");
  EXPECT_EQ(Results("GetMedalTime(3)"), "");
  EXPECT_TRUE(m_log.Contains("there is no medal time 3")) << m_log.Text();

  // The player's car by name, or of a car handle.
  ASSERT_TRUE(Exec("SetPlayerName('jeep')\nr = GetPlayerName()"));
  EXPECT_EQ(Get("r"), "jeep");
  Load("r = GetPlayerName(player) .. '|' .. GetPlayerName(nil)");
  SetGlobalHandle(*m_script, "player", Player());
  Run();
  EXPECT_EQ(Get("r"), Player()->GetModelName() + "|");
}

TEST_F(ShopProfileScriptFunctions, SavesGoThroughTheSixSlotsOnly) {
  std::filesystem::create_directories("data/Saves");
  CPSaveRecord other;
  other.profileName = "first";
  TempDir::WriteFile("data/Saves/save0.sav", savefile::Encode(other));
  TempDir::WriteFile("config.cfg", "kept\n");

  // A new profile takes a free slot, not slot 0.
  ASSERT_TRUE(Exec("SetProfileName('Alex')\nNewPlayer('jeep')"));
  EXPECT_EQ(m_profile.saveSlot, 1);
  ASSERT_TRUE(Exec("local n, t = GetSaves()\nr = n .. ':' .. table.concat(t, ',')"));
  EXPECT_EQ(Get("r"), "6:first,Alex,,,,");

  ASSERT_TRUE(
      Exec("SetLevelMedalTime(0, 61.5, 1)\nSaveGame()\n"
           "SetProfileName('Sam')\nLoadGame('save1.sav')\n"
           "r = GetProfileName() .. ' ' .. GetPlayerName() .. ' ' .. "
           "table.concat({GetLevelMedalTime(0)}, ' ')"));
  EXPECT_EQ(Get("r"), "Alex jeep 61.5 1");
  EXPECT_EQ(m_profile.saveSlot, 1);

  // Names that are no slot reach nothing.
  ASSERT_TRUE(
      Exec("DeleteSave('..\\\\..\\\\config.cfg')\nDeleteSave('../config.cfg')\n"
           "LoadGame('../config.cfg')\nDeleteSave('save0.sav')"));
  EXPECT_EQ(TempDir::ReadFile("config.cfg"), "kept\n");
  EXPECT_EQ(TempDir::ReadFile("data/Saves/save0.sav"), "");
  EXPECT_TRUE(m_log.Contains("is no save slot")) << m_log.Text();
  EXPECT_EQ(m_profile.GetProfileName(), "Alex");
}

TEST_F(ShopProfileScriptFunctions, TheRacesBestRoundEntersItsTable) {
  ASSERT_TRUE(Exec("local t = GetRecords(1)\nr = #t .. ':' .. t[1][1] .. '|' .. t[7][2]"));
  EXPECT_EQ(Get("r"), "7:|");
  m_profile.SetProfileName("Alex");
  m_gameData.numRounds = 3;
  m_gameData.roundRecord.roundTimes[0] = 65.5f;
  m_gameData.roundRecord.roundTimes[1] = 63.25f;
  m_gameData.roundRecord.roundTimes[2] = 63.25f;
  EXPECT_EQ(Results("tostring(CheckPlayerRecords(2))"), "true");
  EXPECT_EQ(m_profile.GetScoreTable(1).front(), (CPScoreRecord{"Alex", 1, 3, 25}));
  ASSERT_TRUE(Exec("local t = GetRecords(2)\nr = t[1][1] .. ' ' .. t[1][2]"));
  EXPECT_EQ(Get("r"), "Alex 01:03:25");

  // A round count never set or past the twenty rounds reads the rounds that
  // exist; a table number out of range enters nothing.
  for (int rounds : {0, -5, 21, 1 << 30}) {
    m_gameData.numRounds = rounds;
    EXPECT_EQ(Results("tostring(CheckPlayerRecords(3))"), "true") << rounds;
  }
  EXPECT_EQ(Results("tostring(CheckPlayerRecords(7)), tostring(CheckPlayerRecords(0))"),
            "false, false");
  EXPECT_EQ(Results("GetRecords(9)"), "");
  EXPECT_TRUE(m_log.Contains("there is no best-result table 7")) << m_log.Text();

  // The fixed answers; "SetScoreLine" answers nothing and enters nothing.
  EXPECT_EQ(Results("AddScore(5)"), "5");
  EXPECT_EQ(Results("tostring(IsInTable(1)), GetScoreLine(1)"), "false, , 0");
  std::vector<CPProfile::ScoreTable> tables;
  for (int table = 0; table < 6; ++table) {
    tables.push_back(m_profile.GetScoreTable(table));
  }
  m_gameData.kills = 12;
  EXPECT_EQ(Results("select('#', SetScoreLine('Sam', 1, 2)), GetScore()"), "0, 12");
  for (int table = 0; table < 6; ++table) {
    EXPECT_EQ(m_profile.GetScoreTable(table), tables[size_t(table)]) << table;
  }
  // The kills are the score.
  EXPECT_EQ(Results("select('#', SetKills(30.9)), GetScore()"), "0, 30");
  EXPECT_EQ(Results("select('#', SetKills(7)), GetScore()"), "0, 7");
  EXPECT_EQ(m_gameData.kills, 7);
}

TEST_F(ShopProfileScriptFunctions, TheAutomaticSettingFitsTheDearestPresetTheMoneyAllows) {
  // Three presets of the first mission, cheapest first, and one of the second.
  const std::string catalogue =
      std::string(kShopCatalogue) +
      "[setups]\n"
      "1;plain;gun;none;none;none;none;none;none;none;none;0;none\n"
      "1;armoured;gun;none;none;none;none;bumper1;none;armor1;none;0;none\n"
      "1;double;gun;shotgun;none;none;none;none;none;none;none;0;none\n"
      "2;heavy;laser;shotgun;gun;none;none;none;none;none;none;0;none\n";
  ASSERT_TRUE(m_gameData.ReadCatalogues(catalogue.data(), catalogue.size(), "shop"));
  struct Case {
    const char* what;
    const char* edited;
    float money;
    const char* fitted;
    const char* left;
  };
  // The edited setup's worth counts as money; the working setup stays.
  const char* const kEmpty = "'', '', '', '', '', '', '', '', '', 0, ''";
  const Case cases[] = {
      {"the dearest, exactly", kEmpty, 1000, "gun shotgun -", "0"},
      {"the middle one", kEmpty, 999, "gun - armor1", "349"},
      {"the setup sold back", "'shotgun', '', '', '', '', '', '', '', '', 0, ''", 0, "gun - armor1",
       "50"},
      {"the cheapest", kEmpty, 300, "gun - -", "0"},
      {"the next mission's stays out", kEmpty, 5000, "gun shotgun -", "4000"},
      {"none affordable", kEmpty, 299, "- - -", "299"},
  };
  const auto slot = [](const std::string& name) { return name.empty() ? "-" : name; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_gameData.SetMoney(c.money);
    ASSERT_TRUE(Exec(std::string("SetCarInfo(") + c.edited + ")\nAutoSetting()"));
    const CPCarSetup& edited = m_gameData.GetEditedCarSetup();
    EXPECT_EQ(slot(edited.weapon1) + " " + slot(edited.weapon2) + " " + slot(edited.armor),
              c.fitted);
    EXPECT_EQ(Results("GetMoney()"), c.left);
    EXPECT_EQ(m_gameData.GetWorkingCarSetup().weapon1, "");
  }
}

TEST_F(ShopProfileScriptFunctions, ClearGameDataEndsTheGameButKeepsTheProfileAndTheShop) {
  ASSERT_NE(StartFixtureLevel(), nullptr);
  m_gameData.roundRecord.currentRound = 4;
  m_gameData.roundRecord.roundTimes[2] = 30;
  m_gameData.roundRecord.panelIndex = 2;
  m_gameData.carPositions["bmw"] = {1, 2};
  m_gameData.playersPanel["uaz"] = {1, 2, 3, 4, 5};
  m_gameData.kills = 9;
  m_gameData.currentMission = 3;
  m_gameData.SetMoney(700);
  m_profile.SetProfileName("Alex");
  Load(
      "SetCarInfo('gun', '', '', '', '', '', '', '', '', 0, '')\nAddBonus(car, 3)\n"
      "AddBonus(car, 4)\nbefore = GetBonusesCount()\nClearGameData()\nafter = GetBonusesCount()");
  SetGlobalHandle(*m_script, "car", Player());
  Run();
  EXPECT_EQ(Get("before"), "2");
  EXPECT_EQ(Get("after"), "0");
  // Released: a release sets the counter back to 0.
  EXPECT_EQ(Player()->GetCounter(), 0);
  EXPECT_EQ(m_gameData.roundRecord.currentRound, 1);
  EXPECT_EQ(m_gameData.roundRecord.roundTimes[2], 0);
  EXPECT_EQ(m_gameData.roundRecord.panelIndex, -1);
  EXPECT_TRUE(m_gameData.carPositions.empty());
  EXPECT_TRUE(m_gameData.playersPanel.empty());
  // Kept: the kills, the mission, the money, the setups, the profile and the
  // shop.
  EXPECT_EQ(m_gameData.kills, 9);
  EXPECT_EQ(m_gameData.currentMission, 3);
  EXPECT_EQ(m_gameData.GetMoney(), 700);
  EXPECT_EQ(m_gameData.GetEditedCarSetup().weapon1, "gun");
  EXPECT_EQ(m_profile.GetProfileName(), "Alex");
  EXPECT_EQ(Results("tostring(IsValidGameDataName('gun'))"), "true");
}
