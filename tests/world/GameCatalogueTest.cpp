// The shop catalogue file, setting prices and the demo data of the game
// directory.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/BuildPaths.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "world/PGameData.h"

namespace {

// Each section's lines are semicolon-separated records with a fixed field count: 13 for weapons,
// 12 for mines, 5 for super weapons, 6 for bumpers, equipment and armor, 10 for engines and 13 for
// setups. A setup line reads mission; name; three weapons; two equipment; bumper; engine; armor;
// super weapon; its count; mine, with "none" for an empty slot. The mission-2 preset comes first
// here, so that the sorting by mission can be seen.
const char kCatalogue[] =
    "// a small shop\n"
    "[weapons]\n"
    "gun;t_gun;300;1;0.5;2;4.5;6;400;10;0.25;t_gun2;1\n"
    "shotgun;t_shot;700;6;0;0;3;0;120;2;0;t_shot2;2\n"
    "[mines]\n"
    "mine1;t_mine;200;5;3;30;7;20;1.5;2.5;t_mine2;1\n"
    "[superweapons]\n"
    "bomb;t_bomb;500;t_bomb2;1\n"
    "[bumpers]\n"
    "bumper1;t_bumper;150;1.2;t_bumper2;1\n"
    "[equipment]\n"
    "nitro;t_nitro;250;1;t_nitro2;1\n"
    "[armor]\n"
    "armor1;t_armor;200;100;t_armor2;3\n"
    "[engines]\n"
    "engine1;t_engine;900;1;2;3;4;5;t_engine2;15\n"
    "[setups]\n"
    "2;second;shotgun;none;none;none;none;none;engine1;none;none;0;none\n"
    "1;full;gun;shotgun;none;nitro;nitro;bumper1;engine1;armor1;bomb;2;mine1\n"
    "1;bare;none;none;none;none;none;none;none;none;none;0;none\n";

// ReadCatalogues returns false once any line is rejected, so a test feeding bad lines passes
// false. The name "catalogue" is the prefix of every logged line, as in "catalogue: line". The
// reference is returned so a call can be chained.
CPGameData& Loaded(CPGameData& data, const std::string& text, bool expectGood = true) {
  EXPECT_EQ(data.ReadCatalogues(text.data(), text.size(), "catalogue"), expectGood);
  return data;
}

// The file is read in binary so that carriage returns and byte-order marks reach the reader
// unchanged. A missing file fails the expectation and yields an empty string.
std::string ReadGameFile(const std::string& relative) {
  std::ifstream in(std::string(BuiltGameDir()) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in) << relative;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(GameCatalogue, ReadsEveryCatalogueAndThePresets) {
  LogCapture log;
  CPGameData data;
  Loaded(data, kCatalogue);
  // An empty log means that no line of kCatalogue was rejected.
  EXPECT_EQ(log.Text(), "");

  const CPWeaponRecord* gun = data.FindWeapon("gun");
  ASSERT_TRUE(gun);
  EXPECT_EQ(gun->textKey, "t_gun");
  EXPECT_EQ(gun->price, 300);
  EXPECT_EQ(gun->pelletsPerShot, 1);
  EXPECT_EQ(gun->float1, 0.5f);
  EXPECT_EQ(gun->int1, 2);
  EXPECT_EQ(gun->damagePerProjectile, 4.5f);
  EXPECT_EQ(gun->float2, 6.0f);
  EXPECT_EQ(gun->fullLoad, 400);
  EXPECT_EQ(gun->shotsPerSecond, 10.0f);
  EXPECT_EQ(gun->float3, 0.25f);
  EXPECT_EQ(gun->secondTextKey, "t_gun2");
  EXPECT_EQ(gun->levelRequirement, 1);
  ASSERT_EQ(data.GetWeapons().GetCount(), 2u);
  // Entries keep file order, so shotgun, the second weapon line, is at index 1.
  EXPECT_EQ(data.GetWeapons().GetEntries()[1].first, "shotgun");

  const CPMineRecord* mine = data.FindMine("mine1");
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->int1, 5);
  EXPECT_EQ(mine->float2, 30.0f);
  EXPECT_EQ(mine->int2, 7);
  EXPECT_EQ(mine->float5, 2.5f);
  EXPECT_EQ(mine->secondTextKey, "t_mine2");
  ASSERT_TRUE(data.FindSuperWeapon("bomb"));
  EXPECT_EQ(data.FindSuperWeapon("bomb")->price, 500);
  ASSERT_TRUE(data.FindBumper("bumper1"));
  EXPECT_EQ(data.FindBumper("bumper1")->value, 1.2f);
  ASSERT_TRUE(data.FindEquipment("nitro"));
  ASSERT_TRUE(data.FindArmor("armor1"));
  EXPECT_EQ(data.FindArmor("armor1")->levelRequirement, 3);
  const CPEngineRecord* engine = data.FindEngine("engine1");
  ASSERT_TRUE(engine);
  // The five numeric fields between the price and the second text key.
  EXPECT_EQ(engine->values, (std::array<float, 5>{1, 2, 3, 4, 5}));
  EXPECT_EQ(engine->levelRequirement, 15);
  // Each catalogue is its own: a name of one is unknown to the others.
  EXPECT_FALSE(data.FindWeapon("nitro"));
  EXPECT_FALSE(data.FindArmor("gun"));

  // Presets in mission order, file order within a mission.
  ASSERT_EQ(data.GetCarSetupPresets().size(), 3u);
  // Slots written "none" in the file read as empty strings, as the third weapon here.
  const CPCarSetup full{"gun",     "shotgun", "",     "nitro", "nitro", "bumper1",
                        "engine1", "armor1",  "bomb", 2,       "mine1"};
  EXPECT_EQ(data.GetCarSetupPresets()[0], full);
  // The mission-1 "bare" line, with every slot "none" and count 0, equals a default setup.
  EXPECT_EQ(data.GetCarSetupPresets()[1], CPCarSetup{});
  // The mission-2 preset, first in the file, sorts after both mission-1 presets.
  EXPECT_EQ(data.GetCarSetupPresets()[2].weapon1, "shotgun");
  ASSERT_TRUE(data.FindCarSetupPreset("full"));
  EXPECT_EQ(*data.FindCarSetupPreset("full"), full);
  EXPECT_FALSE(data.FindCarSetupPreset("car"));
}

TEST(GameCatalogue, MalformedLinesAreSkippedAndLogged) {
  struct Case {
    const char* name;
    const char* lines;
    const char* logged;
  };
  // Worked rules from these cases: a bumper's price (field 3) must be a non-negative integer that
  // fits in 32 bits, and its value (field 4) a finite number. Its mission (field 6) must lie from
  // 1 to 15, so 0 and 16 fail. Names may not be empty or hold a blank, and a text key of 65
  // characters is too long. Preset slots must name a record of the matching catalogue.
  const Case cases[] = {
      {"an entry before any section", "gun;t;1;1;0;0;1;0;1;1;0;t2;1\n", "outside a section"},
      {"too few fields", "[weapons]\ngun;t;1;1;0;0;1;0;1;1;0;t2\n", "13 fields, this one 12"},
      {"too many fields", "[bumpers]\nb;t;1;1;t2;1;9\n", "6 fields, this one 7"},
      {"a price that is no integer", "[bumpers]\nb;t;12x;1;t2;1\n", "field 3"},
      {"a negative price", "[bumpers]\nb;t;-5;1;t2;1\n", "field 3"},
      {"a price beyond 32 bits", "[bumpers]\nb;t;99999999999;1;t2;1\n", "field 3"},
      {"a number that is not finite", "[bumpers]\nb;t;5;inf;t2;1\n", "field 4"},
      {"negative pellets a shot", "[weapons]\ngun;t;1;-1;0;0;1;0;1;1;0;t2;1\n",
       "field 4 is not an integer from 0 to 100"},
      {"not a number", "[bumpers]\nb;t;5;nan;t2;1\n", "field 4"},
      {"mission 0", "[bumpers]\nb;t;5;1;t2;0\n", "field 6"},
      {"mission 16", "[bumpers]\nb;t;5;1;t2;16\n", "field 6"},
      {"an empty name", "[bumpers]\n;t;5;1;t2;1\n", "field 1"},
      {"a name with a blank", "[bumpers]\nb b;t;5;1;t2;1\n", "field 1"},
      {"a name of 65 characters",
       "[bumpers]\nb;aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;5;1;t2;1\n",
       "field 2"},
      {"an unknown section", "[wheels]\nw;t;5;1;t2;1\n", "unknown section [wheels]"},
      {"a preset naming an unknown weapon",
       "[setups]\n1;p;laser;none;none;none;none;none;none;none;none;0;none\n",
       "setup \"p\" names \"laser\""},
      {"a weapon used as an engine",
       "[weapons]\ngun;t;1;1;0;0;1;0;1;1;0;t2;1\n"
       "[setups]\n1;p;none;none;none;none;none;none;gun;none;none;0;none\n",
       "names \"gun\""},
      {"a preset count out of range",
       "[setups]\n1;p;none;none;none;none;none;none;none;none;none;100;none\n", "field 12"},
      {"two presets of one name",
       "[setups]\n1;p;none;none;none;none;none;none;none;none;none;0;none\n"
       "2;p;none;none;none;none;none;none;none;none;none;0;none\n",
       "a second setup named \"p\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    CPGameData data;
    // A good armor line after the bad one still loads.
    Loaded(data, std::string(c.lines) + "[armor]\narmor1;t;200;100;t2;1\n", false);
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    EXPECT_TRUE(log.Contains("catalogue: line")) << log.Text();
    EXPECT_TRUE(data.FindArmor("armor1"));
    // Every bumper line among the cases is a bad one, so none may load.
    EXPECT_EQ(data.GetBumpers().GetCount(), 0u);
    // A rejected preset leaves none, and in the duplicate case only one of the two named "p"
    // stays.
    EXPECT_LE(data.GetCarSetupPresets().size(), 1u);
  }
}

// The third line repeats "a" with price 300 and level 2. The record at index 0 is overwritten, so
// the count stays 2 and "b" keeps index 1.
TEST(GameCatalogue, RepeatedNameReplacesTheRecordInPlace) {
  CPGameData data;
  Loaded(data,
         "[engines]\n"
         "a;t;100;1;1;1;1;1;t2;1\n"
         "b;t;200;1;1;1;1;1;t2;1\n"
         "a;t;300;1;1;1;1;1;t2;2\n");
  ASSERT_EQ(data.GetEngines().GetCount(), 2u);
  EXPECT_EQ(data.GetEngines().GetEntries()[0].first, "a");
  EXPECT_EQ(data.GetEngines().GetEntries()[0].second.price, 300);
  EXPECT_EQ(data.FindEngine("a")->levelRequirement, 2);
}

TEST(GameCatalogue, ReadingAgainReplacesEverything) {
  CPGameData data;
  Loaded(data, kCatalogue);
  // A second read empties every catalogue and the presets before it loads, so nothing from
  // kCatalogue survives.
  Loaded(data, "[armor]\narmor9;t;1;1;t2;1\n");
  EXPECT_FALSE(data.FindWeapon("gun"));
  EXPECT_TRUE(data.GetCarSetupPresets().empty());
  EXPECT_TRUE(data.FindArmor("armor9"));
  TempDir dir;
  LogCapture log;
  // LoadCatalogues fails when the temporary directory has no catalogue.txt, and it still clears
  // what was read before.
  EXPECT_FALSE(data.LoadCatalogues());  // no file: every catalogue empty
  EXPECT_TRUE(log.Contains("catalogue.txt not found"));
  EXPECT_FALSE(data.FindArmor("armor9"));
}

TEST(GameCatalogue, SettingPriceSumsTheNamedItems) {
  CPGameData data;
  Loaded(data, kCatalogue);
  struct Case {
    const char* name;
    CPCarSetup setup;
    float price;
  };
  // Each slot is looked up only in its own catalogue, and the super weapon's price is multiplied
  // by its count. Worked sums: "three weapons" is 300 + 300 + 700 = 1300, and "every slot" uses
  // bomb 500 × 2 = 1000. A name missing from the slot's catalogue adds 0, so nitro as a weapon and
  // gun as equipment add nothing.
  const Case cases[] = {
      {"empty", {}, 0},
      {"three weapons", {"gun", "gun", "shotgun", "", "", "", "", "", "", 0, ""}, 1300},
      {"super weapon times its count", {"", "", "", "", "", "", "", "", "bomb", 3, ""}, 1500},
      {"a super weapon with count 0", {"", "", "", "", "", "", "", "", "bomb", 0, ""}, 0},
      {"every slot",
       {"gun", "", "", "nitro", "nitro", "bumper1", "engine1", "armor1", "bomb", 2, "mine1"},
       300 + 250 + 250 + 150 + 900 + 200 + 1000 + 200},
      {"names the catalogues lack count 0",
       {"laser", "", "", "", "", "", "engine9", "armor1", "", 0, ""},
       200},
      {"a name from another catalogue counts 0",
       {"nitro", "", "", "gun", "", "", "", "", "", 0, ""},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(data.GetSettingPrice(c.setup), c.price);
  }
}

TEST(GameCatalogue, PlayerFileNamesUnknownItems) {
  TempDir dir;
  // Player file order: three weapons, mine, armor, bumper, engine, super weapon, count, then two
  // equipment. "laser" is the second weapon.
  TempDir::WriteFile("Data/player.dat",
                     "gun\nlaser\nnone\nmine1\narmor1\nnone\nengine1\nnone\n0\nnone\nnone\n");
  LogCapture log;
  CPGameData data;
  Loaded(data, kCatalogue);
  data.LoadPlayer();
  EXPECT_TRUE(log.Contains("\"laser\" is in no catalogue")) << log.Text();
  EXPECT_FALSE(log.Contains("\"gun\""));
  EXPECT_EQ(data.GetWorkingCarSetup().weapon2, "laser");
}

// The demo data the game directory holds: every name of the starting setup and
// of the demo car's preset has its record, and the level1 mission loads.
TEST(GameCatalogue, DemoDataIsComplete) {
  LogCapture log;
  CPGameData data;
  const std::string catalogue = ReadGameFile("Data/catalogue.txt");
  EXPECT_TRUE(data.ReadCatalogues(catalogue.data(), catalogue.size(), "catalogue.txt"));
  EXPECT_GE(data.GetWeapons().GetCount(), 2u);
  EXPECT_GE(data.GetEngines().GetCount(), 2u);
  // Presets of other missions are not counted in this figure.
  EXPECT_EQ(data.GetCarSetupPresets().size(), 3u);  // three for mission 1
  const CPCarSetup* car = data.FindCarSetupPreset("car");
  ASSERT_TRUE(car);

  const std::string player = ReadGameFile("Data/player.dat");
  data.ReadPlayer(player.data(), player.size());
  const CPCarSetup& setup = data.GetWorkingCarSetup();
  // The demo player file must describe exactly the preset named "car".
  EXPECT_EQ(setup, *car);
  EXPECT_TRUE(data.FindWeapon(setup.weapon1));
  EXPECT_TRUE(data.FindEngine(setup.engine));

  const std::string coefficients = ReadGameFile("Data/coeff.dat");
  data.ReadDifficulty(coefficients.data(), coefficients.size());
  // The demo coefficients file gives a damage factor of exactly 1.
  EXPECT_EQ(data.GetDamageFactor(), 1.0f);

  const std::string mission = ReadGameFile("Data/Levels/level1.txt");
  // The demo level's one named source, "src_spawn1".
  const CPNamedSources sources = {{"spawn", PVector3(10, 0, 0)}};
  // The sources map lets the mission reader resolve the level's named source.
  data.ReadMissionInfo(mission.data(), mission.size(), "level1.txt", &sources);
  ASSERT_EQ(data.GetCheckpoints().size(), 5u);
  // The race reads the arch positions from values 2 and 3, along the track.
  for (size_t i = 1; i < data.GetCheckpoints().size(); ++i) {
    EXPECT_GT(data.GetCheckpoints()[i].value2, data.GetCheckpoints()[i - 1].value2);
  }
  EXPECT_EQ(data.GetEnemySources().size(), 2u);
  // None of the four demo files may log a warning.
  EXPECT_EQ(log.Text(), "");
}
