// The rockets and the simple shot they are watched with: the ballistic arc
// from the launch height, the ground at the end, a hit reported to the script
// of what it hit, the impact shot where and along what it should be, the
// side, the damage override and the trail (a bounded number of puffs an
// update); the homing rocket's choice of target, its turn, its nudge and its
// range.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "ShotScene.h"
#include "engine/ObjectHandle.h"
#include "engine/PEventCounts.h"
#include "particles/PParticleType.h"
#include "particles/PParticlesManager.h"
#include "support/TempDir.h"
#include "vehicles/PPhysics.h"
#include "weapons/PRocketShot.h"
#include "weapons/PSimpleShot.h"
#include "world/PPhysicData.h"

namespace {

const CPSimpleShot* RocketMark(const ShotScene& scene) {
  return LiveShotNamed<CPSimpleShot>(scene, "mark");
}

// Speed 10, damage 30, trail "smoke" of size 0.5 and lifetime 2 every 0.25 s
// of flight. Its impact "mark" is a simple shot: it stays where it was
// launched, so where and along what can be read off it.
std::string RocketLines(const std::string& side = "player", float extraRay = 0) {
  return "rocket1 rocket rocket.rdf;" + side + ";10;30;mark;smoke;0.5;2;0.25;" +
         std::to_string(extraRay) + ";none\n" + "mark simple mark.rdf;player;1;2;note;none\n";
}

CPRocketShot* LaunchRocket(ShotScene& scene, const PVector3& from, const PVector3& along,
                           float value = -1) {
  scene.weapons.CreateShot("rocket1", from, along, value, {}, 0);
  return dynamic_cast<CPRocketShot*>(scene.weapons.GetLiveShots().back().Get());
}

constexpr float kQuarterTurn = 0.78539816f;

// The particle tables with one type, the trail's "smoke".
void WriteSmokeTables() {
  TempDir::WriteFile("Data/particles.dat", "smoke smoke.tga a.fx 1 1 0 0 2\n");
  for (const char* table : {"spots", "particlesystems", "flames"}) {
    TempDir::WriteFile(std::string("Data/") + table + ".dat", "");
  }
}

TEST(RocketShotTest, ItFliesAnArcAtTwiceTheGamesPaceAndBurstsOnTheGround) {
  ShotScene scene;
  scene.Load(RocketLines());
  // Heading +y (the direction's length does not count), elevation 45 degrees.
  CPRocketShot* rocket = LaunchRocket(scene, {3, 4, 0}, {0, 5, kQuarterTurn});
  scene.Frame(0.05f);
  const float across = 0.1f * 10 * std::cos(kQuarterTurn);
  const float up = 0.1f * 10 * std::sin(kQuarterTurn) - 4.9f * 0.01f;
  ExpectNear(rocket->GetPosition(), {3, 4 + across, up});
  EXPECT_FLOAT_EQ(rocket->GetFlightTime(), 0.1f);
  // Nose along the flight: its -y axis points up and along +y.
  const PVector3 nose = Vec3TransformNormal(PVector3(0, -1, 0), rocket->GetWorldMatrix());
  EXPECT_GT(nose.y, 0.5f);
  EXPECT_GT(nose.z, 0.5f);

  // Range v^2 / g = 10.2 on level ground; it comes down in 2 v sin(e) / g =
  // 1.44 s of flight, 0.72 s of game time.
  int frames = 1;
  while (IsLive(scene, rocket) && frames < 1000) {
    scene.Frame(0.05f);
    ++frames;
  }
  EXPECT_EQ(frames, 15);
  const CPSimpleShot* mark = RocketMark(scene);
  ASSERT_NE(mark, nullptr);
  EXPECT_NEAR(mark->GetPosition().y, 4 + 100 / 9.8f, 0.8f);
  EXPECT_NEAR(mark->GetPosition().x, 3, 1e-4f);
  EXPECT_FLOAT_EQ(mark->GetPosition().z, 0);
  ExpectNear(mark->GetLaunchDirection(), {0, 1, 0});
  EXPECT_EQ(scene.weapons.FindPool("rocket1")->back().Get(), rocket);
  EXPECT_TRUE(scene.TakeCommands().empty());
}

TEST(RocketShotTest, TheArcStartsAtTheLaunchHeight) {
  struct Case {
    const char* name;
    float height;
    float elevation;
    int frames;    // updates until it bursts
    float burstZ;  // where
  };
  const Case cases[] = {
      // Level from the ground: nothing to fall, it bursts where it starts.
      {"level from the ground", 0, 0, 1, 0},
      // Level from 4.9 units up: it falls 1 s of flight, 10 frames of 0.05 s.
      {"level from above", 4.9f, 0, 10, 0},
      // Below the ground it ends at its own height, not lifted to 0.
      {"level from below", -3, 0, 1, -3},
      {"upwards from below", -3, kQuarterTurn, 15, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShotScene scene;
    scene.Load(RocketLines());
    CPRocketShot* rocket = LaunchRocket(scene, {0, 0, c.height}, {1, 0, c.elevation});
    int frames = 0;
    while (IsLive(scene, rocket) && frames < 1000) {
      scene.Frame(0.05f);
      ++frames;
    }
    EXPECT_EQ(frames, c.frames);
    ASSERT_NE(RocketMark(scene), nullptr);
    EXPECT_FLOAT_EQ(RocketMark(scene)->GetPosition().z, c.burstZ);
    EXPECT_GE(RocketMark(scene)->GetPosition().x, 0);
  }
}

TEST(RocketShotTest, AHitTellsTheScriptOfWhatItHitAndLaunchesTheImpactThere) {
  ShotScene scene;
  scene.Load(RocketLines());
  CPGameObject* wall = scene.Box("wall", {3, 0, 1}, {0.5f, 5, 5});
  // Level flight from 1 unit up, 2 units a frame of 0.1 s: it meets the
  // wall's face at x 2.5 in its second frame.
  CPRocketShot* rocket = LaunchRocket(scene, {0, 0, 1}, {1, 0, 0});
  scene.Frame(0.1f);
  EXPECT_TRUE(IsLive(scene, rocket));
  scene.Frame(0.1f);
  EXPECT_FALSE(IsLive(scene, rocket));
  const std::string handle = HandleToString(GetObjectHandle(wall));
  // The rocket does not damage: only "shot", no "damage".
  EXPECT_EQ(scene.TakeCommands(),
            std::vector<std::string>{"shot(" + handle + "|" + handle + "|30.00)"});
  const CPSimpleShot* mark = RocketMark(scene);
  ASSERT_NE(mark, nullptr);
  EXPECT_NEAR(mark->GetPosition().x, 2.5f, 1e-3f);
  ExpectNear(mark->GetLaunchDirection(), {1, 0, 0});
  EXPECT_FLOAT_EQ(mark->GetValue(), -1);
}

// A rocket strikes when it hits and its impact flies: an impact the weapons
// file does not have makes a hit that does nothing, and no strike.
TEST(RocketShotTest, AHitStrikesOnlyWhenTheImpactIsLaunched) {
  for (const char* kind : {"rocket", "s_rocket"}) {
    for (const char* impact : {"mark", "gone"}) {
      SCOPED_TRACE(std::string(kind) + " " + impact);
      ShotScene scene;
      CPEventCounts::Start("counts.txt");
      scene.Load(std::string("r ") + kind + " rocket.rdf;player;10;30;" + impact +
                 ";smoke;0.5;2;0.25;0;none\n" + "mark simple mark.rdf;player;1;2;note;none\n");
      scene.Box("wall", {3, 0, 1}, {0.5f, 5, 5});
      scene.weapons.CreateShot("r", {0, 0, 1}, {1, 0, 0}, -1, {}, 0);
      for (int frame = 0; frame < 4; ++frame) {
        scene.Frame(0.1f);
      }
      std::map<std::string, int64_t> counts = CPEventCounts::Snapshot();
      CPEventCounts::Finish();
      EXPECT_TRUE(scene.weapons.GetLiveShots().empty() ||
                  scene.weapons.GetLiveShots().back()->GetPrototypeName() == "mark");
      EXPECT_EQ(counts[std::string("struck.") + kind], std::string(impact) == "mark" ? 1 : 0);
    }
  }
}

TEST(RocketShotTest, ItsDamageIsTheLaunchValueWhenNotNegativeAndItsImpactGetsTheValue) {
  ShotScene scene;
  scene.Load(RocketLines());
  scene.Box("wall", {1, 0, 1}, {0.5f, 5, 5});
  struct Case {
    float value;
    const char* damage;
  };
  // Each launch reuses the rocket of the one before from its pool.
  for (const Case& c : {Case{7, "7.00"}, Case{0, "0.00"}, Case{-1, "30.00"}}) {
    SCOPED_TRACE(c.value);
    LaunchRocket(scene, {0, 0, 1}, {1, 0, 0}, c.value);
    scene.Frame(0.1f);
    const std::vector<std::string> commands = scene.TakeCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(commands[0].ends_with(std::string("|") + c.damage + ")")) << commands[0];
    EXPECT_FLOAT_EQ(RocketMark(scene)->GetValue(), c.value);
    scene.weapons.ClearShots();
  }
}

TEST(RocketShotTest, WhatItHitsDependsOnItsSideAndAnObjectWithoutScriptHearsNothing) {
  struct Case {
    const char* side;
    bool hitsThePlayer;
  };
  for (const Case& c : {Case{"player", false}, Case{"enemy", true}}) {
    SCOPED_TRACE(c.side);
    ShotScene scene;
    scene.Load(RocketLines(c.side));
    scene.level.player = scene.Box("car", {1, 0, 1}, {0.5f, 1, 1}, false);
    CPGameObject* wall = scene.Box("wall", {3, 0, 1}, {0.5f, 5, 5});
    wall->SetScript({});
    LaunchRocket(scene, {0, 0, 1}, {1, 0, 0});
    for (int i = 0; i < 3; ++i) {
      scene.Frame(0.1f);
    }
    ASSERT_NE(RocketMark(scene), nullptr);
    EXPECT_NEAR(RocketMark(scene)->GetPosition().x, c.hitsThePlayer ? 0.5f : 2.5f, 1e-3f);
    EXPECT_EQ(scene.TakeCommands().size(), c.hitsThePlayer ? 1u : 0u);
  }
}

// Each step covers 2 units towards a wall whose face stands at 2.5. The
// extra length reaches ahead of the step; a negative one, which would reach
// back and let the rocket through the wall, is taken as 0.
TEST(RocketShotTest, TheExtraRayLengthReachesAheadOfTheStepNeverBack) {
  struct Case {
    float extra;
    int frames;  // until the ray finds the wall
    const char* logged;
  };
  for (const Case& c : {Case{2, 1, ""}, Case{0, 2, ""},
                        Case{-5, 2, "parameter 10 (extra ray length) \"-5.000000\" taken as 0"}}) {
    SCOPED_TRACE(c.extra);
    ShotScene scene;
    scene.Load(RocketLines("player", c.extra));
    EXPECT_TRUE(scene.log.Contains(c.logged)) << scene.log.Text();
    scene.Box("wall", {3, 0, 1}, {0.5f, 5, 5});
    LaunchRocket(scene, {0, 0, 1}, {1, 0, 0});
    for (int frame = 1; frame < c.frames; ++frame) {
      scene.Frame(0.1f);
      EXPECT_EQ(RocketMark(scene), nullptr);
    }
    scene.Frame(0.1f);
    ASSERT_NE(RocketMark(scene), nullptr);
    EXPECT_NEAR(RocketMark(scene)->GetPosition().x, 2.5f, 1e-3f);
  }
}

TEST(RocketShotTest, ItLeavesATrailAtItsPastPointsOnePerIntervalOfFlight) {
  ShotScene scene;
  WriteSmokeTables();
  CPParticlesManager particles;
  ASSERT_TRUE(particles.Start()) << scene.log.Text();
  scene.Load(RocketLines());
  CPRocketShot* rocket = LaunchRocket(scene, {0, 0, 0}, {1, 0, kQuarterTurn});
  CPParticleType* smoke = particles.FindType("smoke");
  ASSERT_NE(smoke, nullptr);
  // Frames of 0.125 s: 0.25 s of flight each, one puff each, at the point
  // where the rocket was a frame before.
  scene.Frame(0.125f);
  ASSERT_EQ(smoke->GetParticleCount(), 1u);
  ExpectNear(smoke->GetParticles().back().position, {0, 0, 0});
  scene.Frame(0.125f);
  ASSERT_EQ(smoke->GetParticleCount(), 2u);
  ExpectNear(smoke->GetParticles().back().position, rocket->ArcPoint(0.25f));
  EXPECT_FLOAT_EQ(smoke->GetParticles().back().size, 0.5f);
  // A long frame gives every puff it covered.
  scene.Frame(0.25f);
  EXPECT_EQ(smoke->GetParticleCount(), 4u);
  particles.ClearAll();
}

TEST(RocketShotTest, OneUpdateEmitsAtMostItsBoundOfTrail) {
  // A trail every 0.001 s of flight and a frame of one second: two seconds
  // of flight, 2000 puffs due.
  for (const char* kind : {"rocket", "s_rocket"}) {
    SCOPED_TRACE(kind);
    ShotScene scene;
    WriteSmokeTables();
    CPParticlesManager particles;
    ASSERT_TRUE(particles.Start()) << scene.log.Text();
    scene.Load(std::string("r ") + kind +
               " rocket.rdf;player;10;30;mark;smoke;0.5;2;0.001;0;none\n" +
               "mark simple mark.rdf;player;1;2;note;none\n");
    scene.weapons.CreateShot("r", {0, 0, 0}, {1, 0, kQuarterTurn}, -1, {}, 0);
    scene.Frame(1.0f);
    EXPECT_EQ(particles.FindType("smoke")->GetParticleCount(),
              size_t(CPRocketShot::kMaxTrailPerUpdate));
    particles.ClearAll();
  }
}

TEST(SimpleShotTest, ItStandsWhereItWasLaunchedUntilTheShotsAreCleared) {
  ShotScene scene;
  scene.Load(RocketLines());
  for (const PVector3& at : {PVector3(1, 2, 3), PVector3(-4, 0, 7)}) {
    scene.weapons.CreateShot("mark", at, {1, 0, 0}, 5, {}, 0);
    const CPSimpleShot* mark = RocketMark(scene);
    ASSERT_NE(mark, nullptr);
    for (int i = 0; i < 100; ++i) {
      scene.Frame(0.1f);
    }
    EXPECT_EQ(RocketMark(scene), mark);
    ExpectNear(mark->GetPosition(), at);
    // Turned along its direction: its -y axis points along +x.
    ExpectNear(Vec3TransformNormal(PVector3(0, -1, 0), mark->GetWorldMatrix()), {1, 0, 0});
    EXPECT_FLOAT_EQ(mark->GetNumberA(), 1);
    EXPECT_FLOAT_EQ(mark->GetNumberB(), 2);
    EXPECT_EQ(mark->GetText(), "note");
    // Cleared, it is not pooled: the next launch is a fresh clone, placed anew.
    scene.weapons.ClearShots();
    scene.Frame(0.1f);
    EXPECT_TRUE(scene.weapons.GetLiveShots().empty());
  }
}

}  // namespace

namespace {

// Speed 10, damage 30, impact "mark"; no trail particles without a manager.
std::string HomingLines(const std::string& side = "player") {
  return "homer s_rocket rocket.rdf;" + side + ";10;30;mark;smoke;0.5;2;0.25;0;none\n" +
         "mark simple mark.rdf;player;1;2;note;none\n";
}

CPSRocketShot* LaunchHoming(ShotScene& scene, const PVector3& from, const PVector3& along) {
  scene.weapons.CreateShot("homer", from, along, -1, {}, 0);
  return dynamic_cast<CPSRocketShot*>(scene.weapons.GetLiveShots().back().Get());
}

// A physics world for the nudge, and a body on a box of the scene.
class HomingPhysics {
 public:
  HomingPhysics() {
    m_physics.SetSimulatorFactory(
        [] { return CreatePhysicsSimulator(PPhysicsSizeInfo(), PVector3(0, 0, 0)); });
    m_physics.Init();
  }
  ~HomingPhysics() {
    for (CPGameObject* object : m_bodies) {
      object->SetPhysicData(nullptr);
    }
    m_physics.Shutdown();
  }
  HomingPhysics(const HomingPhysics&) = delete;
  HomingPhysics& operator=(const HomingPhysics&) = delete;

  void GiveBody(CPGameObject* object) {
    auto* data = new CPPhysicData(object);
    object->SetPhysicData(data);
    data->SetBox(1, 1, 1, 1);
    data->AddBox({}, {}, 1, 1, 1, 1);
    data->Attach(0);
    m_bodies.push_back(object);
  }
  float UpwardSpeed(CPGameObject* object) {
    return m_physics.GetSimulator()->GetVelocity(object->GetPhysicData()->GetRigidBody()).z;
  }

 private:
  CPPhysics m_physics;
  std::vector<CPGameObject*> m_bodies;
};

TEST(HomingRocketShotTest, WithNothingToChaseItFliesStraightAndBurstsPastItsRange) {
  ShotScene scene;
  scene.Load(HomingLines());
  CPSRocketShot* rocket = LaunchHoming(scene, {0, 0, 2}, {0, 3, 0});
  // 5 units a frame: 100 units is still in range, 105 is past it.
  for (int i = 0; i < 20; ++i) {
    scene.Frame(0.5f);
  }
  ASSERT_TRUE(IsLive(scene, rocket));
  ExpectNear(rocket->GetPosition(), {0, 100, 2});
  EXPECT_FLOAT_EQ(rocket->GetTravelled(), 100);
  scene.Frame(0.5f);
  EXPECT_FALSE(IsLive(scene, rocket));
  ASSERT_NE(RocketMark(scene), nullptr);
  ExpectNear(RocketMark(scene)->GetPosition(), {0, 105, 2});
  ExpectNear(RocketMark(scene)->GetLaunchDirection(), {0, 1, 0});
  EXPECT_EQ(scene.level.wedgeQueries, 21);
}

TEST(HomingRocketShotTest, APlayersRocketTakesTheNearestInItsWedgeAndTurnsTowardsIt) {
  ShotScene scene;
  scene.Load(HomingLines());
  CPGameObject* near = scene.Box("near", {20, 5, 0}, {1, 1, 1}, false);
  CPGameObject* far = scene.Box("far", {40, -3, 0}, {1, 1, 1}, false);
  CPGameObject* behind = scene.Box("behind", {-5, 0, 0}, {1, 1, 1}, false);
  scene.level.targets = {far, behind, near};
  CPSRocketShot* rocket = LaunchHoming(scene, {}, {1, 0, 0});
  // 0.245 rad to "near" is within the turn of a 0.1 s frame (0.35 rad).
  scene.Frame(0.1f);
  EXPECT_EQ(rocket->GetTarget(), near);
  ExpectNear(rocket->GetLaunchDirection(), Vec3Normalize(PVector3(20, 5, 0)));
  ExpectNear(rocket->GetPosition(), Vec3Normalize(PVector3(20, 5, 0)));
  // A target far aside turns it by the limit only: 0.035 rad in 0.01 s.
  ShotScene second;
  second.Load(HomingLines());
  CPGameObject* wide = second.Box("wide", {10, 9, 0}, {1, 1, 1}, false);
  second.level.targets = {wide};
  CPSRocketShot* turning = LaunchHoming(second, {}, {1, 0, 0});
  second.Frame(0.01f);
  EXPECT_EQ(turning->GetTarget(), wide);
  ExpectNear(turning->GetLaunchDirection(), {std::cos(0.035f), std::sin(0.035f), 0});
}

// Its -y axis points along its flight after every update: while it turns,
// once it flies straight on, and when a pooled one flies off another way.
TEST(HomingRocketShotTest, ItFacesItsFlightWhileTurningFlyingStraightAndLaunchedAgain) {
  ShotScene scene;
  scene.Load(HomingLines());
  CPGameObject* wide = scene.Box("wide", {10, 9, 0}, {1, 1, 1}, false);
  scene.level.targets = {wide};
  CPSRocketShot* rocket = LaunchHoming(scene, {}, {1, 0, 0});
  const auto expectFacing = [&rocket](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(rocket->GetOrientation(), ShotOrientation(rocket->GetLaunchDirection()));
  };
  for (int i = 0; i < 3; ++i) {
    const PVector3 before = rocket->GetLaunchDirection();
    scene.Frame(0.01f);
    EXPECT_NE(rocket->GetLaunchDirection(), before);
    expectFacing("turning");
  }
  scene.level.targets.clear();
  for (int i = 0; i < 3; ++i) {
    scene.Frame(0.01f);
    expectFacing("straight");
  }
  for (int i = 0; i < 200 && IsLive(scene, rocket); ++i) {
    scene.Frame(0.5f);
  }
  ASSERT_FALSE(IsLive(scene, rocket));
  CPSRocketShot* again = LaunchHoming(scene, {0, 0, 2}, {0, -1, 1});
  ASSERT_EQ(again, rocket);
  scene.Frame(0.01f);
  expectFacing("launched again");
}

TEST(HomingRocketShotTest, APlayersRocketKeepsItsTargetInTheWedgeAndNudgesTheOthers) {
  ShotScene scene;
  HomingPhysics physics;
  scene.Load(HomingLines());
  CPGameObject* first = scene.Box("first", {60, 0, 0}, {1, 1, 1}, false);
  scene.level.targets = {first};
  CPSRocketShot* rocket = LaunchHoming(scene, {}, {1, 0, 0});
  scene.Frame(0.1f);
  ASSERT_EQ(rocket->GetTarget(), first);
  // A nearer candidate with a body comes in ahead of the target in the walk:
  // it is nudged up, the target stays.
  CPGameObject* nearer = scene.Box("nearer", {10, 1, 0}, {1, 1, 1}, false);
  physics.GiveBody(nearer);
  scene.level.targets = {nearer, first};
  scene.Frame(0.1f);
  EXPECT_EQ(rocket->GetTarget(), first);
  EXPECT_NEAR(physics.UpwardSpeed(nearer), 2, 0.05f);
  // The target leaves the wedge: the nearest candidate takes its place.
  first->SetPosition({-60, 0, 0});
  scene.Frame(0.1f);
  EXPECT_EQ(rocket->GetTarget(), nearer);
  // Both behind, and one more ahead out of reach (100000 squared units or
  // more): no target.
  nearer->SetPosition({-60, 0, 0});
  CPGameObject* distant = scene.Box("distant", {400, 0, 0}, {1, 1, 1}, false);
  scene.level.targets.push_back(distant);
  scene.Frame(0.1f);
  EXPECT_EQ(rocket->GetTarget(), nullptr);
}

TEST(HomingRocketShotTest, AComputersRocketChasesThePlayerAndLeavesTheWedgeAlone) {
  ShotScene scene;
  HomingPhysics physics;
  scene.Load(HomingLines("enemy"));
  CPGameObject* player = scene.Box("player", {0, 30, 0}, {1, 1, 1}, false);
  scene.level.player = player;
  CPGameObject* crate = scene.Box("crate", {20, 0, 0}, {1, 1, 1}, false);
  physics.GiveBody(crate);
  scene.level.targets = {crate};
  CPSRocketShot* rocket = LaunchHoming(scene, {}, {1, 0, 0});
  EXPECT_EQ(rocket->GetTarget(), player);
  scene.Frame(0.1f);
  EXPECT_EQ(rocket->GetTarget(), player);
  EXPECT_NEAR(physics.UpwardSpeed(crate), 0, 1e-4f);
  // Turned by the limit towards +y.
  ExpectNear(rocket->GetLaunchDirection(), {std::cos(0.35f), std::sin(0.35f), 0});
  // It comes round and hits the player, who hears of it.
  for (int i = 0; i < 200 && IsLive(scene, rocket); ++i) {
    scene.Frame(0.1f);
  }
  EXPECT_FALSE(IsLive(scene, rocket));
  const std::string handle = HandleToString(GetObjectHandle(player));
  EXPECT_EQ(scene.TakeCommands(),
            std::vector<std::string>{"shot(" + handle + "|" + handle + "|30.00)"});
  ASSERT_NE(RocketMark(scene), nullptr);
  EXPECT_LT(Vec3Length(RocketMark(scene)->GetPosition() - player->GetPosition()), 1.8f);
}

TEST(HomingRocketShotTest, AHitEndsItThereAndAHitPastItsRangeIsNotReported) {
  struct Case {
    float wallX;
    bool reported;
  };
  // 5 units a frame: a wall at 52 is met within range, one at 98 on the
  // frame that takes the travel to exactly 100 (still within it), one at
  // 103.5 on the frame that takes it past 100.
  for (const Case& c : {Case{52, true}, Case{98, true}, Case{103.5f, false}}) {
    SCOPED_TRACE(c.wallX);
    ShotScene scene;
    scene.Load(HomingLines());
    scene.Box("wall", {c.wallX, 0, 0}, {0.5f, 5, 5});
    CPSRocketShot* rocket = LaunchHoming(scene, {}, {1, 0, 0});
    for (int i = 0; i < 30 && IsLive(scene, rocket); ++i) {
      scene.Frame(0.5f);
    }
    EXPECT_FALSE(IsLive(scene, rocket));
    EXPECT_EQ(scene.TakeCommands().size(), c.reported ? 1u : 0u);
    ASSERT_NE(RocketMark(scene), nullptr);
    EXPECT_NEAR(RocketMark(scene)->GetPosition().x, c.wallX - 0.5f, 1e-3f);
    ExpectNear(RocketMark(scene)->GetLaunchDirection(), {1, 0, 0});
  }
}

}  // namespace
