// The script functions over enemies, their sources and the cars' sides, on
// the fixture level with the demo car as the player's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GameWorldFixture.h"
#include "ai/AI_Enemy.h"
#include "ai/AI_EnemyTable.h"
#include "meshgen/MeshWriter.h"
#include "platform/Random.h"
#include "scriptapi/EnemyScriptFunctions.h"
#include "world/PPhysicData.h"

namespace {

class EnemyScriptFunctions : public GameWorldTest {
 protected:
  // Runs the base set-up first, then fills the enemy table and writes the imp's animated mesh and
  // model into the test folder. The table holds two types: "imp", with reward, weapon, splash and
  // a fire range of 5, and one named "5", which lets a test pass a number where a type's text is
  // expected.
  void SetUp() override {
    GameWorldTest::SetUp();
    const char types[] =
        "[imp]\nmodel = imp.rdf\nhealth = 20\nreward = 40\nweapon = mgun\nsplash = oil1\n"
        "fire_range = 5\n"
        "[5]\nmodel = five.rdf\nhealth = 55\n";
    // `sizeof(types) - 1` leaves out the closing null, so the reader gets only the text.
    m_table.Read(types, sizeof(types) - 1, "enemies.txt");
    std::vector<std::pair<std::string, meshgen::MeshFile>> files;
    std::string error;
    // On success `files` holds the meshes the description makes. The first one, the idle
    // animation, is written below, and `error` is printed when parsing fails.
    ASSERT_TRUE(meshgen::ParseMeshDescription(
        "animmesh imp_idle.anm 4 240\nnode imp\n  box 0 0 1 0.6 0.6 2\n  shapebox 0.6 2 0.6 0 0 1 "
        "1\nend\n",
        files, error))
        << error;
    levelfixture::WriteMesh("imp_idle.anm", files.at(0).second);
    // The imp's model "imp.rdf", which the table names, points its idle animation at the mesh
    // written above.
    levelfixture::WriteModel("imp.rdf", "mesh = anim;idle,imp_idle.anm\n");
  }

  // The mission file's one checkpoint draws "imp"; its sources lie 20, 30
  // and 40 units from the player's car along x, the one at 30 of the other
  // side too.
  void WriteMission(const PVector3& player) {
    TempDir::WriteFile("data/levels/mission.txt",
                       "1.0 0 0 1 imp,100 0 bonus_money,100\n"
                       "sources\n"
                       "near20 a 0 0 imp,100\n"
                       "near30 a 0 0 imp,100\n"
                       "near40 a 0 0 imp,100\n"
                       "dark30 b 1 0 imp,100\n");
    // Only each source's distance from the car is 20, 30 or 40: near30 is offset along y and
    // near40 along -x. The y result of GetEnemyType is checked against the 30 on y.
    const CPNamedSources sources = {{"near20", player + PVector3(20, 0, 0)},
                                    {"near30", player + PVector3(0, 30, 0)},
                                    {"near40", player + PVector3(-40, 0, 0)},
                                    {"dark30", player + PVector3(30, 0, 0)}};
    // The sources are keyed by the names in the mission text.
    m_gameData.LoadMissionInfo("mission.txt", &sources);
  }

  AI_EnemyTable m_table;
};

}  // namespace

TEST_F(EnemyScriptFunctions, TypesAndSourcesAnswerAsTheMissionSays) {
  ASSERT_NE(StartFixtureLevel(), nullptr);
  const PVector3 player = Player()->GetPosition();
  // The sources are placed relative to the car, so the mission can only be written once the level
  // has started and the car exists.
  WriteMission(player);
  // Only the source 30 away lies strictly between 25 and 40.
  ASSERT_TRUE(
      Exec("near = IsEnemySourceNear(false, 'a'); dark = IsEnemySourceNear(true, 'b');"
           "none = IsEnemySourceNear(false, 'zz')"));
  EXPECT_EQ(Get("near"), "true");
  EXPECT_EQ(Get("dark"), "true");
  // The side 'zz' appears in no source line, so there is nothing near.
  EXPECT_EQ(Get("none"), "false");
  // The four results are the type drawn, whether it came from a source, and that source's x and y.
  // Here y equals player.y + 30, which is the near30 source.
  ASSERT_TRUE(Exec("kind, from, x, y = GetEnemyType('a', false)"));
  EXPECT_EQ(Get("kind"), "imp");
  EXPECT_EQ(Get("from"), "true");
  EXPECT_NEAR(std::stof(Get("y")), player.y + 30, 1e-3f);
  // No source of that side: the checkpoint's draw, and no position.
  ASSERT_TRUE(Exec("kind, from, x, y = GetEnemyType(1, true)"));
  EXPECT_EQ(Get("kind"), "imp");
  EXPECT_EQ(Get("from"), "false");
  // A checkpoint the mission does not have draws nothing.
  ASSERT_TRUE(Exec("kind, from = GetEnemyType(7, true)"));
  // When nothing is drawn, the kind is an empty string and "from" is false.
  EXPECT_EQ(Get("kind"), "");
  EXPECT_EQ(Get("from"), "false");
}

TEST_F(EnemyScriptFunctions, APositionForAnEnemyLiesWithinTheLevel) {
  CPLevel* level = StartFixtureLevel();
  ASSERT_NE(level, nullptr);
  // `edge` lies 20 units inside half the level's width along x. The call below asks for a point
  // one unit further in than that and expects a refusal.
  const float edge = level->GetExtentX() / 2 - 20;
  ASSERT_TRUE(Exec("a, ax, ay = GetPositionForEnemy('imp', 0, 'fixed', 10, 10)"));
  // The three results are joined into one string. Asking for 10, 10 in the 'fixed' mode gives true
  // and 12, 12, so each coordinate ends 2 higher.
  EXPECT_EQ(Get("a") + Get("ax") + Get("ay"), "true1212");
  ASSERT_TRUE(
      Exec("b, bx = GetPositionForEnemy('imp', 0, 1, " + std::to_string(edge - 1) + ", 10)"));
  EXPECT_EQ(Get("b"), "false");
  // Around the car: on the edge of the square of 60 about it.
  SRand(9);
  ASSERT_TRUE(Exec("c, cx, cy = GetPositionForEnemy('imp', 0)"));
  EXPECT_EQ(Get("c"), "true");
  const PVector3 player = Player()->GetPosition();
  const float dx = std::fabs(std::stof(Get("cx")) - player.x);
  const float dy = std::fabs(std::stof(Get("cy")) - player.y);
  // A point on the edge of a square centred on the car has its larger axis offset equal to half
  // the side. With a side of 60, max(dx, dy) is 30.
  EXPECT_NEAR(std::max(dx, dy), enemyscript::kSpawnSize / 2, 1e-2f);
}

TEST_F(EnemyScriptFunctions, GetEnemyDataTakesANumberForTheTypeOfItsText) {
  ASSERT_TRUE(
      Exec("h, w, r, m = GetEnemyData(5)\n"
           "n = select('#', GetEnemyData(nil))"));
  EXPECT_EQ(Get("h") + "," + Get("m"), "55,five.rdf");
  EXPECT_EQ(Get("n"), "0");
}

TEST_F(EnemyScriptFunctions, AddedEnemiesStandInTheLevelFightAndCountTillTheyDie) {
  // With no level started there are no enemies to count.
  ASSERT_TRUE(Exec("count = GetAICount()"));
  EXPECT_EQ(Get("count"), "0");
  CPLevel* level = StartFixtureLevel();
  ASSERT_NE(level, nullptr);
  const PVector3 player = Player()->GetPosition();
  // Of the four calls, only the imp 3 units from the car and the imp at 500, 0 count. The unknown
  // type "vampire" and the not-a-number and infinite coordinates (0/0 and 1/0 in Lua) are refused
  // with the log lines checked below.
  ASSERT_TRUE(Exec("AddEnemy('imp', " + std::to_string(player.x + 3) + ", " +
                   std::to_string(player.y) +
                   "); AddEnemy('imp', 500, 0);"
                   "AddEnemy('vampire', 0, 0); AddEnemy('imp', 0/0, 1/0); count = GetAICount()"));
  EXPECT_EQ(Get("count"), "2");
  EXPECT_TRUE(m_log.Contains("AddEnemy: no enemy type \"vampire\""));
  EXPECT_TRUE(m_log.Contains("AddEnemy: \"imp\" at no place"));
  ASSERT_EQ(level->GetExtraObjects().size(), 2u);
  // The first extra object is the first imp added, the one beside the car.
  CPGameObject* imp = level->GetExtraObjects()[0].Get();
  // The cast gives null if the object's enemy controller is not an AI_Enemy, and the assert stops
  // the test there.
  auto* enemy = dynamic_cast<AI_Enemy*>(imp->GetEnemy());
  ASSERT_NE(enemy, nullptr);
  // The car within its range: it gets ready to fire.
  EXPECT_EQ(enemy->GetCurrentAnimation(), "fire_in");
  // The level's shots find it, and a hit that kills it takes it off the count.
  std::vector<CPGameObject*> near;
  // A sphere of radius 1 at the imp's own position must return the imp itself.
  level->QueryObjectsInSphere(imp->GetPosition(), 1, near);
  EXPECT_NE(std::find(near.begin(), near.end(), imp), near.end());
  // A hit of 25 is more than the imp's health of 20, so it dies. The table's reward of 40 then
  // shows up as the money checked below.
  imp->Damage(imp->GetPosition(), PVector3(1, 0, 0), 25, true, false);
  // GetEnemyData returns health, weapon, reward, model and splash, in that order, as the table
  // lists them.
  ASSERT_TRUE(Exec("count = GetAICount(); h, w, r, m, s = GetEnemyData('imp')"));
  EXPECT_EQ(Get("count"), "1");
  EXPECT_EQ(Get("h") + "," + Get("w") + "," + Get("r") + "," + Get("m") + "," + Get("s"),
            "20,mgun,40,imp.rdf,oil1");
  EXPECT_FLOAT_EQ(m_gameData.GetMoney(), 40);
  // Deleting the level takes its enemies and their controllers.
  ASSERT_TRUE(Exec("DeleteLevel(); count = GetAICount()"));
  EXPECT_EQ(Get("count"), "0");
}

TEST_F(EnemyScriptFunctions, SidesAnswerForThePlayersCarWhileNoComputerCarRuns) {
  ASSERT_TRUE(Exec("light = IsLightLeft(); n = select('#', GetNearestDawnguardPlayer(0, 0, 0))"));
  EXPECT_EQ(Get("light"), "0");
  // With no level, the nearest-player query returns no values.
  EXPECT_EQ(Get("n"), "0");
  ASSERT_NE(StartFixtureLevel(), nullptr);
  CPVehicle* car = Player();
  car->SetFlags((car->GetFlags() | 1) & ~2);
  const PVector3 at = car->GetPosition();
  // The point is 3 units along x and 4 along y from the car, at the car's height, so its distance
  // is 5.
  const std::string point =
      std::to_string(at.x + 3) + ", " + std::to_string(at.y + 4) + ", " + std::to_string(at.z);
  // The fifth result of the query is the distance to the car found. The duskguard query at the
  // same point returns nothing.
  ASSERT_TRUE(Exec("x, y, z, handle, d = GetNearestDawnguardPlayer(" + point +
                   ", true); n = select('#', GetNearestDuskguardPlayer(" + point + "))"));
  EXPECT_NEAR(std::stof(Get("d")), 5, 1e-3f);
  EXPECT_EQ(Get("n"), "0");
  ASSERT_TRUE(Exec("light = IsLightLeft(); dark = IsDarkLeft()"));
  // Both side counts are 0 here, with only the player's car present.
  EXPECT_EQ(Get("light"), "0");
  EXPECT_EQ(Get("dark"), "0");
}

TEST_F(EnemyScriptFunctions, CheckIntersectionPushesTheDarkSideBackAlongItsTravel) {
  ASSERT_NE(StartFixtureLevel(), nullptr);
  CPVehicle* car = Player();
  IPhysicsSimulator* simulator = m_physics.GetSimulator();
  const PBodyHandle body = car->GetPhysicData()->GetRigidBody();
  // 120 passes of 1/60 s run two seconds of simulation before the velocity is set.
  for (int i = 0; i < 120; ++i) {
    RunPass(1.0f / 60);
  }
  // One pass after setting a velocity of 6 along x gives the car a travel direction, which is read
  // back as `heading`.
  simulator->SetVelocity(body, PVector3(6, 0, 0));
  RunPass(1.0f / 60);
  const PVector4 travel = car->GetCarForward();
  const PVector3 heading = Vec3Normalize(PVector3(travel.x, travel.y, travel.z));
  const PVector3 at = car->GetPosition();
  struct Case {
    const char* what;
    int32_t flags;
    float dx;
    float radius;
    bool pushed;
  };
  // The radius is 5, so an offset of 3 lies inside it and 6 outside. Only the dark-side car with a
  // nonzero radius inside it is pushed.
  const Case cases[] = {
      {"dark side, within the radius", kVehiclePlayer | kVehicleDarkSide, 3, 5, true},
      {"dark side, beyond it", kVehiclePlayer | kVehicleDarkSide, 6, 5, false},
      {"light side", kVehiclePlayer | kVehicleLightSide, 3, 5, false},
      {"no radius", kVehiclePlayer | kVehicleDarkSide, 3, 0, false},
  };
  // The change in velocity times the mass is the impulse the call applied.
  const float mass = car->GetPhysicData()->GetMass();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case replaces the car's flags completely, side included.
    car->SetFlags(c.flags);
    // The velocity is read again before each call, so a push from an earlier case does not show up
    // in a later one.
    const PVector3 before = simulator->GetVelocity(body);
    // The height is not looked at.
    ASSERT_TRUE(Exec("CheckIntersection(" + std::to_string(at.x + c.dx) + ", " +
                     std::to_string(at.y) + ", 500, " + std::to_string(c.radius) + ")"));
    const PVector3 change = (simulator->GetVelocity(body) - before) * mass;
    // The expected push is an impulse of 72 against the car's heading, or none at all.
    const PVector3 expected = c.pushed ? heading * -72.0f : PVector3();
    EXPECT_NEAR(change.x, expected.x, 0.05f);
    EXPECT_NEAR(change.y, expected.y, 0.05f);
    EXPECT_NEAR(change.z, expected.z, 0.05f);
  }
}
