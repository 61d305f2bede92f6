// The counts that data files and scripts choose, one row each: driven one past
// its bound through the file or the script functions, each stops at the
// bound and says so in the log.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "GameWorldFixture.h"
#include "particles/PParticlesManager.h"
#include "weapons/PWeaponsSystem.h"

using namespace levelfixture;

namespace {

// Declared ahead so that BoundRow's functions can take the fixture by reference. The class itself
// needs BoundRow complete, because it derives from WithParamInterface<BoundRow>.
class BoundsTest;

// One case of the suite. The test runs reach first, then looks for logLine in the log, then runs
// expectAtBound. It calls both functions, so neither may be empty.
struct BoundRow {
  // Also becomes the test's name through the generator at the end of the file. After the generator
  // drops everything but letters and digits, it must still be non-empty and differ from every
  // other row's name.
  const char* count;
  // Drives the count one past its bound.
  std::function<void(BoundsTest&)> reach;
  // Matched as a substring of the whole log, so it must match the logged text exactly, quotes and
  // doubled backslashes included.
  const char* logLine;
  // What stands at the bound.
  std::function<void(BoundsTest&)> expectAtBound;
};

// Rows print as their count in the test's report.
void PrintTo(const BoundRow& row, std::ostream* out) {
  *out << row.count;
}

// Each row's lambdas are free functions. This fixture gives them public access to Exec and Get and
// accessors to the base's state, and each test gets its own weapons system and particles manager.
class BoundsTest : public GameWorldTest, public ::testing::WithParamInterface<BoundRow> {
 public:
  using GameWorldTest::Exec;
  using GameWorldTest::Get;

  // An explosion that throws the leaf shot as often as told, and the leaf: a
  // shot that stays where it was launched.
  static std::string Explosion(const std::string& name, int leaves) {
    // The leaf names are joined by commas with none trailing: leaves 3 gives "leaf,leaf,leaf".
    std::string names;
    for (int i = 0; i < leaves; ++i) {
      names += i == 0 ? "leaf" : ",leaf";
    }
    // The fields after the leaf list are the same for every explosion, so "at" and "past" differ
    // only in how many leaves they name.
    return name + " s_explosion1 fire.tga;" + names +
           ";-;1;1;1;1;1;10;1;0;0;0;1,1,1;spark;0;smoke;0;;none\n";
  }
  static constexpr const char* kLeaf = "leaf simple crate.rdf;player;1;2;note;none\n";

  void LoadShots(const std::string& text) {
    weapons.LoadPrototypes(text.data(), text.size(), "Data\\weapons.dat");
  }

  // Accessors for the base fixture's members, for use by the row lambdas.
  CPGameData& GameData() { return m_gameData; }
  CScriptObjectStore& Store() { return *m_store; }
  CPGlobalTimer& Timer() { return m_timer; }
  FakeClock& Clock() { return m_clock; }

  CPWeaponsSystem weapons;
  CPParticlesManager particles;
};

// A particle type line with the number of keyframes.
std::string ParticleType(const std::string& name, size_t keyframes) {
  // The keyframes follow the fixed fields, joined by commas: 2 keyframes ends the line with
  // "1:1:1:1:1,1:1:1:1:1".
  std::string line = name + " smoke.tga a.fx 1 1 0 0 2 ";
  for (size_t i = 0; i < keyframes; ++i) {
    line += i == 0 ? "1:1:1:1:1" : ",1:1:1:1:1";
  }
  return line + "\n";
}

// Rows that load a data file pair "at", exactly on the bound, which must load, with "past", one
// over it, which must be refused.
const BoundRow kRows[] = {
    {"pellets per shot of a catalogue weapon",
     [](BoundsTest& t) {
       TempDir::WriteFile("data/catalogue.txt",
                          "[weapons]\n"
                          "at;t;1;100;0;0;1;0;100;1;0;t2;1\n"
                          "past;t;1;101;0;0;1;0;100;1;0;t2;1\n");
       t.GameData().LoadCatalogues();
     },
     "Data\\catalogue.txt: line 3: field 4 is not an integer from 0 to 100",
     [](BoundsTest& t) {
       // An ASSERT in a lambda returns only from the lambda, so a missing "at" skips the
       // dereference on the next line.
       ASSERT_NE(t.GameData().FindWeapon("at"), nullptr);
       EXPECT_EQ(t.GameData().FindWeapon("at")->pelletsPerShot, 100);
       EXPECT_EQ(t.GameData().FindWeapon("past"), nullptr);
     }},
    {"shots one launch may cause",
     [](BoundsTest& t) {
       t.LoadShots(std::string(BoundsTest::kLeaf) + BoundsTest::Explosion("at", 255) +
                   BoundsTest::Explosion("past", 256));
       // "past" was refused at load, so its call launches nothing and the script runs on; every
       // live shot then comes from "at".
       ASSERT_TRUE(t.Exec("Explosion('past', 0, 0, 0)\nExplosion('at', 0, 0, 0)"));
     },
     "Data\\weapons.dat line 3: \"past\" refused: one launch of it may cause 257 shots, more "
     "than 256",
     [](BoundsTest& t) {
       EXPECT_EQ(t.weapons.FindPool("past"), nullptr);
       EXPECT_EQ(t.weapons.GetLiveShots().size(), 256u);
     }},
    {"shots in flight",
     [](BoundsTest& t) {
       t.LoadShots(BoundsTest::kLeaf);
       // 1025 launches of a single leaf: the first 1024 are in flight and the last is refused,
       // giving "launches refused: 1".
       ASSERT_TRUE(t.Exec("for i = 1, 1025 do Explosion('leaf', i, 0, 0) end"));
     },
     "Weapons: 1024 shots are in flight, the most at once; launches refused: 1",
     [](BoundsTest& t) { EXPECT_EQ(t.weapons.GetLiveShots().size(), 1024u); }},
    {"computer cars of a level",
     [](BoundsTest&) {
       std::filesystem::copy_file("data/meshes/car.rdf", "data/meshes/car_enemy.rdf");
       levelgen::LevelFile level;
       level.objects = {Record("player", 0, 0, 1)};
       // Eleven computer car records, one over the bound of 10, each 5 units from the last.
       for (int i = 0; i < 11; ++i) {
         level.objects.push_back(Record("enemy_car", -10, 5.0f * float(i), 0));
       }
       WriteLevel("crowded", level);
       // The level still loads; only the extra record is left out.
       ASSERT_TRUE(CPLevel::Create()->Load("crowded"));
     },
     "Level: computer car records left out: 1 (a level races at most 10 cars that computer "
     "players drive)",
     [](BoundsTest&) { EXPECT_EQ(GetLevel()->GetCars().size(), 10u); }},
    {"keyframes of a particle type",
     [](BoundsTest& t) {
       TempDir::WriteFile("data/particles.dat",
                          ParticleType("at", 256) + ParticleType("past", 257));
       // The other three tables exist but are empty, so Start succeeds and only particles.dat
       // holds anything.
       for (const char* table : {"spots", "particlesystems", "flames"}) {
         TempDir::WriteFile(std::string("data/") + table + ".dat", "");
       }
       ASSERT_TRUE(t.particles.Start());
     },
     "Particles: Data\\particles.dat line 2 skipped: 257 keyframes, more than 256",
     [](BoundsTest& t) {
       ASSERT_NE(t.particles.FindType("at"), nullptr);
       EXPECT_EQ(t.particles.FindType("at")->GetKeyframes().size(), 256u);
       EXPECT_EQ(t.particles.FindType("past"), nullptr);
     }},
    {"models, screens and copies the scripts keep",
     [](BoundsTest& t) {
       // At the bound each of the four makers refuses, through pcall too; the
       // last, uncaught, ends the script.
       EXPECT_FALSE(
           t.Exec("crate = LoadRenderObject('crate.rdf', 0)\n"
                  "for i = 2, 1024 do Clone(crate) end\n"
                  "answers = ''\n"
                  "for _, make in ipairs({function() return Clone(crate) end,\n"
                  "                       function() return LoadRenderObject('crate.rdf', 0) end,\n"
                  "                       function() return CreateArrow('crate.rdf', 0) end,\n"
                  "                       function() return CreateInterface('menu', 0) end}) do\n"
                  "  local ok, why = pcall(make)\n"
                  "  answers = answers .. tostring(ok) .. ' ' .. why .. '\\n'\n"
                  "end\n"
                  "Clone(crate)"));
     },
     "Clone: the scripts keep 1024 models, screens and copies, the most they may",
     [](BoundsTest& t) {
       // The first model plus the 1023 clones of the loop make 1024, and each later maker was
       // refused.
       EXPECT_EQ(t.Store().GetObjectCount(), CScriptObjectStore::kMaxObjects);
       // Every maker refused, naming itself.
       const std::string answers = t.Get("answers");
       EXPECT_EQ(answers.find("true"), std::string::npos) << answers;
       for (const char* maker : {"Clone", "LoadRenderObject", "CreateArrow", "CreateInterface"}) {
         EXPECT_NE(answers.find(std::string(maker) + ": the scripts keep 1024"), std::string::npos)
             << maker << "\n"
             << answers;
       }
     }},
    {"time scale",
     [](BoundsTest& t) {
       // SetTemp(100) sits on the bound. NaN, 1e30, -1 and 100.5 are each refused under pcall, and
       // the uncaught infinity ends the script, so Exec returns false.
       EXPECT_FALSE(
           t.Exec("SetTemp(100)\n"
                  "refused = 0\n"
                  "for _, scale in ipairs({0/0, 1e30, -1, 100.5}) do\n"
                  "  if not pcall(SetTemp, scale) then refused = refused + 1 end\n"
                  "end\n"
                  "SetTemp(1/0)"));
     },
     "bad argument #1 to 'SetTemp' (a time scale from 0 to 100 expected, got inf)",
     [](BoundsTest& t) {
       EXPECT_EQ(t.Get("refused"), "4");
       // The refused scales leave the scale that SetTemp(100) set, which must equal kMaxTimeScale.
       EXPECT_EQ(g_TimeScale, kMaxTimeScale);
     }},
    {"frame time",
     [](BoundsTest& t) {
       ASSERT_TRUE(t.Exec("SetTemp(100)"));
       ASSERT_TRUE(t.Timer().Start());
       t.Clock().AdvanceSeconds(0.1);
       t.Timer().Update();
       // At scale 100 a 0.1 s frame lasts 10 s, exactly the bound.
       ASSERT_FLOAT_EQ(g_FrameTime, 10);
       // 0.5 s at scale 100 would be 50 s, so the frame is cut to the bound and counted once in
       // the log.
       t.Clock().AdvanceSeconds(0.5);
       t.Timer().Update();
     },
     "Frames longer than 10 s (after the time scale) counted as 10 s: 1",
     [](BoundsTest&) { EXPECT_FLOAT_EQ(g_FrameTime, kMaxFrameTime); }},
};

// If the log line is missing, the whole log is printed; expectAtBound still runs either way.
TEST_P(BoundsTest, ACountPastItsBoundStopsThereWithALogLine) {
  const BoundRow& row = GetParam();
  row.reach(*this);
  EXPECT_TRUE(m_log.Contains(row.logLine)) << m_log.Text();
  row.expectAtBound(*this);
}

// Builds each test's name from its row's count: letters and digits are kept, and the first one
// after any other character is capitalised, so "shots in flight" becomes "ShotsInFlight".
INSTANTIATE_TEST_SUITE_P(Counts, BoundsTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<BoundRow>& info) {
                           std::string name;
                           bool upper = true;
                           for (const char c : std::string(info.param.count)) {
                             // The cast keeps isalnum and toupper defined for chars with the high
                             // bit set.
                             if (std::isalnum(static_cast<unsigned char>(c))) {
                               name += upper ? char(std::toupper(c)) : c;
                               upper = false;
                             } else {
                               upper = true;
                             }
                           }
                           return name;
                         });

}  // namespace
